#pragma once
// What a task tells the page while it runs. An event stays JSON from the task to the web view,
// where it becomes text once; each payload is a struct, so its name and fields are written once,
// and its keys reach the page in the order the struct declares them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json_read.hpp"

namespace corvane {

struct Event {
  std::string name;
  OrderedJson payload;
};

// The handle a task command receives: hands its events on, from whichever thread emits them.
class Emitter {
 public:
  using Sink = std::function<void(Event)>;
  // Without a sink, events go nowhere (a caller that does not show progress).
  explicit Emitter(Sink sink = {}) : sink_(std::move(sink)) {}

  template <class Payload>
  void emit(const Payload& payload) const {
    if (sink_) sink_(Event{std::string(Payload::kEvent), OrderedJson(payload)});
  }

 private:
  Sink sink_;
};

// Each payload writes its keys in the order of its wire form (any JSON type: the page's messages
// keep that order, the page contract reads it sorted).
struct DepotMoveProgress {
  static constexpr std::string_view kEvent = "depot-move-progress";
  std::uint64_t done = 0;   // bytes copied
  std::uint64_t total = 0;  // bytes to copy
};
template <class J>
void to_json(J& j, const DepotMoveProgress& p) {
  j = J{{"done", p.done}, {"total", p.total}};
}

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  double percentage = 0;
};
template <class J>
void to_json(J& j, const DownloadProgress& p) {
  j = J{{"downloaded", p.downloaded}, {"total", p.total}, {"percentage", p.percentage}};
}

struct BootstrapperDownloadProgress {
  static constexpr std::string_view kEvent = "bootstrapper-download-progress";
  DownloadProgress progress;
};
template <class J>
void to_json(J& j, const BootstrapperDownloadProgress& p) {
  j = J{{"progress", p.progress}};
}

struct LinuxBootstrapperOutput {
  static constexpr std::string_view kEvent = "linux-bootstrapper-output";
  std::string line;
};
template <class J>
void to_json(J& j, const LinuxBootstrapperOutput& p) {
  j = J{{"line", p.line}};
}

}  // namespace corvane
