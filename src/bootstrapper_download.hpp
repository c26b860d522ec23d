#pragma once
// The installer download and the Linux face behind the commands, with the address given, so that
// tests and benchmarks can point them at a local server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events.hpp"
#include "platform/http.hpp"
#include "result.hpp"

namespace corvane {

inline constexpr const char* kBootstrapperDownloadPath = "/supplementals/Bootstrapper%20Setup.exe";
// The installer's name in the game folder.
inline constexpr std::string_view kInstallerFileName = "Bootstrapper Setup.exe";
// Answered by run_linux_bootstrapper, before any download, where Wine is not installed.
inline constexpr const char* kWineMissing =
    "Programme introuvable : wine — installe-le puis relance.";

// The event payload; the percentage is the single-precision figure the page has always received,
// in its shortest decimal form: {"progress":{"downloaded":1,"total":3,"percentage":33.333336}}
BootstrapperDownloadProgress download_progress(std::uint64_t downloaded, std::uint64_t total);

// Downloads `url` into `dest_path`, emitting one progress event per piece written; answers only
// once every event has been handed to `app`. A final status outside 200-299 fails ("HTTP 404")
// and saves nothing, as does a body longer than `limits` allow (platform::too_large_text) or a
// whole body that `accept` (when given) refuses. The saved file carries the download mark
// (platform::mark_downloaded); a file system that cannot hold it only loses the mark.
Status download_with_progress(const Emitter& app, const std::string& url,
                              const std::string& dest_path, const platform::OnBody& accept = {},
                              const platform::HttpLimits& limits = {});

// The Linux face with the installer's address given: downloads it into `install_dir` as
// download_bootstrapper does (same events, same checks, the same published SHA-256 when there
// is one), then runs it with `wine` in that folder and emits each line of its output, standard
// output and error merged, as "linux-bootstrapper-output".
Status run_installer_with_wine(const Emitter& app, const std::string& install_dir,
                               const std::string& url,
                               const std::optional<std::string>& expected_sha256 = {});

}  // namespace corvane
