#include "bootstrapper_launch.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "bootstrapper.hpp"
#include "platform/files.hpp"
#include "platform/path.hpp"
#include "platform/sha256.hpp"
#include "platform/signature.hpp"
#include "support_log.hpp"

namespace corvane {

namespace {

std::uint32_t little_endian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// Whether the file holds [start, start + size).
Result<bool> bytes_present(const platform::ReadAt& read_at, std::uint64_t start,
                           std::uint64_t size) {
  if (size == 0) return true;
  auto last = read_at(start + size - 1, 1);
  if (!last) return last.failure();
  return !last.value().empty();
}

struct FileRange {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// Where the optional header at `at` puts the certificate table (its directory entry holds a file
// offset, not an address); an empty range where it has none.
Result<FileRange> certificate_table(const platform::ReadAt& read_at, std::uint64_t at,
                                    std::uint32_t optional_size) {
  constexpr std::uint32_t kPe32 = 0x10b, kPe32Plus = 0x20b;
  constexpr std::uint32_t kEntry = 4, kEntrySize = 8;
  // PE32+ has 64-bit fields before the directory count: the directories sit 16 bytes further.
  constexpr std::uint32_t kCountAt32 = 92, kCountAt64 = 108;
  if (optional_size < 2) return FileRange{};
  auto header = read_at(at, std::min(optional_size, kCountAt64 + 4 + (kEntry + 1) * kEntrySize));
  if (!header) return header.failure();
  const std::string& h = header.value();
  const std::uint32_t kind = h.size() < 2 ? 0 : little_endian(h, 0, 2);
  if (kind != kPe32 && kind != kPe32Plus) return FileRange{};
  const std::uint32_t count_at = kind == kPe32 ? kCountAt32 : kCountAt64;
  const std::uint32_t entry_at = count_at + 4 + kEntry * kEntrySize;
  if (h.size() < entry_at + kEntrySize || little_endian(h, count_at, 4) <= kEntry)
    return FileRange{};
  return FileRange{little_endian(h, entry_at, 4), little_endian(h, entry_at + 4, 4)};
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
  const std::uint32_t optional_size = little_endian(p, 20, 2);
  const std::uint64_t table = offset + 24 + optional_size;
  auto entries = read_at(table, sections * 40u);
  if (!entries) return entries.failure();
  if (entries.value().size() < sections * 40u) return false;
  // A cut file still has its headers: each section's bytes must be there too.
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::uint64_t size = little_endian(entries.value(), i * 40u + 16, 4);
    const std::uint64_t start = little_endian(entries.value(), i * 40u + 20, 4);
    auto present = bytes_present(read_at, start, size);
    if (!present || !present.value()) return present;
  }
  // A signed installer keeps its payload after the sections and its signature last: a file cut
  // after its last section is told only by the signature missing from the end.
  auto certificates = certificate_table(read_at, offset + 24, optional_size);
  if (!certificates) return certificates.failure();
  return bytes_present(read_at, certificates.value().start, certificates.value().size);
}

Status vet_windows_program(const platform::ReadAt& read_at) {
  auto pe = is_windows_program(read_at);
  if (!pe) return pe.failure();
  if (!pe.value()) return Error{kNotWindowsProgram};
  return ok();
}

platform::OnBody accept_installer(std::optional<std::string> expected_sha256) {
  return [expected = std::move(expected_sha256)](const platform::ReadAt& body) -> Status {
    if (Status program = vet_windows_program(body); !program) return program;
    if (!expected) return ok();
    // Hashed from the file itself: what is compared is what would replace the old installer.
    auto digest = platform::sha256_hex(body);
    if (!digest) return digest.failure();
    support_log::note("download: SHA-256 " + digest.value() + ", published " + *expected);
    if (digest.value() != *expected) return Error{kDigestMismatch};
    return ok();
  };
}

namespace {

// Only a signature the system refuses stops the start: an unsigned installer, or one whose
// signer this machine does not know, goes on as the player's own double-click would; the
// system's own checks still see it at start (download mark, SmartScreen, consent prompt).
Status vet_signature(const platform::SignatureCheck& check) {
  using Verdict = platform::SignatureCheck::Verdict;
  const auto signer = check.signer.empty() ? std::string() : ", signed by " + check.signer;
  switch (check.verdict) {
    case Verdict::Valid:
      support_log::note("installer signature: valid" + signer);
      return ok();
    case Verdict::Untrusted:
      support_log::note("installer signature: whole, signer not trusted here (" + check.detail +
                        ")" + signer);
      return ok();
    case Verdict::Unsigned:
      support_log::note("installer signature: none");
      return ok();
    case Verdict::NotChecked:
      support_log::note("installer signature: not checked (" + check.detail + ")");
      return ok();
    case Verdict::Broken:
      support_log::note("installer signature: refused (" + check.detail + ")" + signer);
      return Error{kBrokenSignature};
  }
  return ok();
}

}  // namespace

Status open_installer(const std::string& path) {
  // The file comes from the network: only a Windows program is started, never whatever else a
  // server may have answered (an error page, a script), nor one whose signature is broken.
  return platform::start_detached(
      path, platform::parent_folder(path), [](const platform::HeldFile& file) -> Status {
        if (Status program = vet_windows_program(file.read_at); !program) return program;
        return vet_signature(platform::check_signature(file.path, file.native));
      });
}

}  // namespace corvane
