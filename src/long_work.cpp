#include "long_work.hpp"

#include <atomic>

namespace corvane {

namespace {

// Each cancel starts a new generation; work belongs to the one it started in.
std::atomic<std::uint64_t> g_generation{0};

}  // namespace

LongWork::LongWork() : generation_(g_generation.load()) {}

bool LongWork::cancelled() const { return g_generation.load() != generation_; }

Status cancel_long_work() {
  ++g_generation;
  return ok();
}

}  // namespace corvane
