#include "bootstrapper_launch.hpp"

#include <cstdint>
#include <string_view>

#include "bootstrapper.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"

namespace corvane {

namespace {

std::uint32_t little_endian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

Result<bool> is_windows_program(const platform::ReadAt& read_at) {
  auto head = read_at(0, 0x40);
  if (!head) return head.failure();
  const std::string& h = head.value();
  if (h.size() < 0x40 || h[0] != 'M' || h[1] != 'Z') return false;
  const std::uint64_t offset = little_endian(h, 0x3C, 4);
  // The signature, then the file header: section count at +6, optional header size at +20.
  auto pe = read_at(offset, 24);
  if (!pe) return pe.failure();
  const std::string& p = pe.value();
  if (p.size() < 24 || p.compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return false;
  const std::uint32_t sections = little_endian(p, 6, 2);
  const std::uint64_t table = offset + 24 + little_endian(p, 20, 2);
  auto entries = read_at(table, sections * 40u);
  if (!entries) return entries.failure();
  if (entries.value().size() < sections * 40u) return false;
  // A cut file still has its headers: each section's bytes must be there too.
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::uint64_t size = little_endian(entries.value(), i * 40u + 16, 4);
    const std::uint64_t start = little_endian(entries.value(), i * 40u + 20, 4);
    if (size == 0) continue;
    auto last = read_at(start + size - 1, 1);
    if (!last) return last.failure();
    if (last.value().empty()) return false;
  }
  return true;
}

Status vet_windows_program(const platform::ReadAt& read_at) {
  auto pe = is_windows_program(read_at);
  if (!pe) return pe.failure();
  if (!pe.value()) return Error{kNotWindowsProgram};
  return ok();
}

Status open_installer(const std::string& path) {
  // The file comes from the network: only a Windows program is started, never whatever else a
  // server may have answered (an error page, a script).
  return platform::start_detached(path, platform::parent_folder(path), vet_windows_program);
}

}  // namespace corvane
