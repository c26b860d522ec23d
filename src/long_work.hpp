#pragma once
// Long work the player may stop: the depot move and the installer download.
#include <cstdint>
#include <string_view>

#include "result.hpp"

namespace corvane {

// What stopped work answers; the page shows it as news, not as a failure.
inline constexpr std::string_view kCancelled = "Annulé à ta demande.";

// Made when long work starts. cancelled() becomes true once cancel_long_work() is called after
// that; work started after a cancel is not affected by it.
class LongWork {
 public:
  LongWork();
  bool cancelled() const;

 private:
  std::uint64_t generation_;
};

// The command: stops whatever long work runs now. Nothing running is not an error.
Status cancel_long_work();

}  // namespace corvane
