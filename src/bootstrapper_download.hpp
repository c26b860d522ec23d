#pragma once
// The installer download behind download_bootstrapper, with the address given, so that tests
// and benchmarks can point it at a local server.
#include <cstdint>
#include <string>

#include "events.hpp"
#include "platform/http.hpp"
#include "result.hpp"

namespace corvane {

inline constexpr const char* kBootstrapperDownloadPath = "/supplementals/Bootstrapper%20Setup.exe";
inline constexpr const char* kDownloadProgressEvent = "bootstrapper-download-progress";

// The event payload, byte for byte:
// {"progress":{"downloaded":250,"total":1000,"percentage":25.0}}
std::string download_progress_payload(std::uint64_t downloaded, std::uint64_t total);

// Downloads `url` into `dest_path`, emitting one progress event per piece written; answers only
// once every event has been handed to `app`. A final status outside 200-299 fails ("HTTP 404")
// and saves nothing, as does a whole body that `accept` (when given) refuses.
Status download_with_progress(const Emitter& app, const std::string& url,
                              const std::string& dest_path, const platform::OnBody& accept = {});

}  // namespace corvane
