#pragma once
// The current user's desktop folder, and a game's launcher put on it.
#include <string>

#include "result.hpp"

namespace corvane::platform {

// Windows: the registry value HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders" "Desktop", as it stands. Elsewhere: XDG_DESKTOP_DIR from user-dirs.dirs in
// $XDG_CONFIG_HOME (when absolute) or ~/.config, else $HOME/Desktop, which must be a folder.
// Fails with the system error text.
Result<std::string> desktop_folder();

// What a launcher starts: a Windows game program.
struct GameLauncher {
  std::string name;         // shown under the icon; also the launcher file's name
  std::string program;      // the game's executable, full path
  std::string working_dir;  // the folder the game starts in
  std::string icon_name;    // icon theme name used when the game has no icon file (not Windows)
};

// Puts the launcher in `folder`, replacing one of the same name.
// Windows: a shell link "<name>.lnk" saved by the shell's link object in this process (no other
// program is started), showing the program's own icon; a failure answers the system's text for
// the COM error.
// Elsewhere: a desktop entry "<name>.desktop" that starts the program through wine, made
// executable, then marked trusted with `gio` where there is one (desktops that honour the mark
// then start it without asking; not marking it fails nothing). Its icon is a picture beside the
// program named like it with .png, .svg or .ico (Warframe.x64.png for Warframe.x64.exe, in that
// order), else `icon_name`.
Status put_game_launcher(const std::string& folder, const GameLauncher& launcher);

// Opens a file with the program the user's desktop gives its kind (xdg-open; the shell's "open").
// Waits for xdg-open itself, which hands the file over and returns.
Status open_with_default_app(const std::string& path);

}  // namespace corvane::platform
