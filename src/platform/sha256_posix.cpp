/*
 * Hashes the bytes read_at returns in 1 MiB pieces, from offset 0 until it returns an empty piece,
 * with a GChecksum that is freed on every return; a failed read returns its own error.
 */
#include <glib.h>

#include <memory>

#include "platform/sha256.hpp"

namespace corvane::platform {

Result<std::string> sha256_hex(const ReadAt& read_at) {
  const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(
      g_checksum_new(G_CHECKSUM_SHA256), g_checksum_free);
  constexpr std::size_t kPiece = 1 << 20;
  for (std::uint64_t offset = 0;;) {
    auto piece = read_at(offset, kPiece);
    if (!piece) return piece.failure();
    const std::string& bytes = piece.value();
    if (bytes.empty()) break;
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    offset += bytes.size();
  }
  return std::string(g_checksum_get_string(sum.get()));
}

}  // namespace corvane::platform
