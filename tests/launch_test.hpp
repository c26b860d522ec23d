#pragma once
// What launch_test.cpp and launch_posix_test.cpp share.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.hpp"

namespace corvane::test {

// Reads `bytes` as a file would be read.
inline platform::ReadAt reader_of(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, std::size_t count) {
    return Result<std::string>(offset >= bytes.size() ? std::string()
                                                      : bytes.substr(offset, count));
  };
}

}  // namespace corvane::test
