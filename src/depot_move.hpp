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

// The refusal of a move whose install folder is the content folder, or lies inside it, or holds
// it: the move would work inside its own source, and the final removal would lose files.
inline constexpr std::string_view kNestedFoldersRefusal =
    "Le dossier d'installation et le dossier téléchargé ne doivent pas être le même dossier ni "
    "se trouver l'un dans l'autre.";

// Another move into the same install folder holds it (this program or another one).
inline constexpr std::string_view kMoveUnderWayRefusal =
    "Un déplacement vers ce dossier est déjà en cours : attends qu'il se termine.";

// Files of the depot changed just before the move, or changed or appeared during it: what
// changed stays in the content folder, and the install folder is not taken for a game yet.
inline constexpr std::string_view kDownloadUnfinished =
    "Steam est probablement encore en train de télécharger : des fichiers du dossier téléchargé "
    "changent encore. Attends la fin du téléchargement dans la console Steam, puis clique de "
    "nouveau sur « Déplacer les fichiers ici ».";

// Stands in the install folder while a move into it is under way or was interrupted; the folder
// is not taken for a game then. The next move that completes removes it. It is also the lock
// that keeps a second mover out.
inline constexpr std::string_view kUnfinishedMoveMarker = ".corvane-move-unfinished";

using platform::OnCopied;

// Copies a folder tree (merging into existing folders) or a file over what stands at
// `destination`; stops at the first failure. Nothing is removed.
Status copy_recursive(const std::string& source, const std::string& destination,
                      const OnCopied& on_copied = {});

struct MoveSettings {
  // Progress events are at most this frequent.
  std::chrono::milliseconds progress_interval{250};
  // A depot with a change this recent is taken for a download still under way.
  std::chrono::milliseconds settle{5000};
};

// Renames each entry of `content_dir` into `install_dir`, copying those that cannot be renamed,
// then removes from the content folder exactly what was copied, each file only if unchanged
// since its copy. Once a copy is needed, emits "depot-move-progress": first with the bytes still
// to move as total, then at most once per interval, and a last time with done = total. A move
// of renames only emits nothing.
Status move_depot(const Emitter& app, const std::string& content_dir,
                  const std::string& install_dir, const MoveSettings& settings = {});

inline Status install_downloaded_depot(const Emitter& app, const std::string& content_dir,
                                       const std::string& install_dir) {
  return move_depot(app, content_dir, install_dir);
}

}  // namespace corvane
