#pragma once
// Checking and starting the downloaded Bootstrapper installer.
#include <optional>
#include <string>

#include "platform/http.hpp"
#include "platform/process.hpp"
#include "result.hpp"

namespace corvane {

// Answered by open_installer for a file that is not a Windows program.
inline constexpr const char* kNotWindowsProgram =
    "Le fichier téléchargé n'est pas un programme Windows valide.";

// Answered by the download when the server published the installer's SHA-256 and the file
// that arrived has another one; nothing of it is kept.
inline constexpr const char* kDigestMismatch =
    "Le fichier téléchargé ne correspond pas à l'empreinte publiée par le serveur : rien n'a été "
    "gardé.";

// Answered by open_installer on Windows for a signed installer whose signature the system
// refuses: changed after signing, or a signer revoked or distrusted.
inline constexpr const char* kBrokenSignature =
    "La signature de l'installeur n'est pas valide (fichier modifié après sa signature, ou "
    "signataire refusé par Windows) : il n'a pas été lancé.";

// Answered by run_linux_bootstrapper on Windows.
inline constexpr const char* kLinuxOnlyRefusal =
    "run_linux_bootstrapper n'est disponible que sur Linux";

// A Windows program starts with "MZ" and holds "PE\0\0" at the offset stored at 0x3C, then
// a file header and a section table whose sections all lie within the file, as does the
// certificate table of a signed one (PE32 or PE32+). An unsigned program cut after its last
// section cannot be told from a whole one.
Result<bool> is_windows_program(const platform::ReadAt& read_at);
// kNotWindowsProgram unless is_windows_program says yes; a read error as it is.
Status vet_windows_program(const platform::ReadAt& read_at);

// What a downloaded installer must be before it replaces the one already there: a Windows
// program (vet_windows_program) and, when the server published one, of the SHA-256
// `expected_sha256` (64 lower-case hex digits), else kDigestMismatch.
platform::OnBody accept_installer(std::optional<std::string> expected_sha256);

}  // namespace corvane
