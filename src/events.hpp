#pragma once
// What a task tells the page while it runs. An event stays JSON from the task to the web view,
// where it becomes text once; each payload is a struct, so its name and fields are written once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json_read.hpp"

namespace corvane {

struct Event {
  std::string name;
  Json payload;
};

// The handle a task command receives: hands its events on, from whichever thread emits them.
class Emitter {
 public:
  using Sink = std::function<void(Event)>;
  // Without a sink, events go nowhere (a caller that does not show progress).
  explicit Emitter(Sink sink = {}) : sink_(std::move(sink)) {}

  template <class Payload>
  void emit(const Payload& payload) const {
    if (sink_) sink_(Event{std::string(Payload::kEvent), Json(payload)});
  }

 private:
  Sink sink_;
};

struct DepotMoveProgress {
  static constexpr std::string_view kEvent = "depot-move-progress";
  std::uint64_t done = 0;   // bytes copied
  std::uint64_t total = 0;  // bytes to copy
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(DepotMoveProgress, done, total)

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  double percentage = 0;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(DownloadProgress, downloaded, total, percentage)

struct BootstrapperDownloadProgress {
  static constexpr std::string_view kEvent = "bootstrapper-download-progress";
  DownloadProgress progress;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(BootstrapperDownloadProgress, progress)

struct LinuxBootstrapperOutput {
  static constexpr std::string_view kEvent = "linux-bootstrapper-output";
  std::string line;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(LinuxBootstrapperOutput, line)

}  // namespace corvane
