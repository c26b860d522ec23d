#pragma once
// The move of the depot that the Steam console downloaded into the install folder, with progress
// events while its bytes are copied between volumes.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "events.hpp"
#include "platform/files.hpp"
#include "result.hpp"

namespace corvane {

inline constexpr const char* kDepotMoveProgressEvent = "depot-move-progress";

// The refusal of a move whose install folder is the content folder, or lies inside it, or holds
// it: the move would work inside its own source, and the final removal would lose files.
inline constexpr std::string_view kNestedFoldersRefusal =
    "Le dossier d'installation et le dossier téléchargé ne doivent pas être le même dossier ni "
    "se trouver l'un dans l'autre.";

// Stands in the install folder while a move into it is under way or was interrupted; the folder
// is not taken for a game then. The next move that completes removes it.
inline constexpr std::string_view kUnfinishedMoveMarker = ".corvane-move-unfinished";

using platform::OnCopied;

// Copies a folder tree (merging into existing folders) or a file over what stands at
// `destination`; stops at the first failure. Nothing is removed.
Status copy_recursive(const std::string& source, const std::string& destination,
                      const OnCopied& on_copied = {});

// The event payload: {"done":<bytes copied>,"total":<bytes to copy>}.
std::string depot_move_progress_payload(std::uint64_t done, std::uint64_t total);

// Renames each entry of `content_dir` into `install_dir`, copying those that cannot be renamed,
// then removes `content_dir`. Once a copy is needed, emits "depot-move-progress": first with the
// bytes still in the content folder as total, then at most once per `progress_interval`, and a
// last time with done = total. A move of renames only emits nothing.
Status move_depot(const Emitter& app, const std::string& content_dir,
                  const std::string& install_dir, std::chrono::milliseconds progress_interval);

// The command: a few progress events a second at most.
inline Status install_downloaded_depot(const Emitter& app, const std::string& content_dir,
                                       const std::string& install_dir) {
  return move_depot(app, content_dir, install_dir, std::chrono::milliseconds(250));
}

}  // namespace corvane
