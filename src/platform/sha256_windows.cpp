/*
 * Computes a file's SHA-256 through BCrypt, loaded from the system folder at call time, feeding it
 * the bytes read_at returns in 1 MiB pieces until an empty one. Each handle is owned by a
 * unique_ptr, so every early return releases it, and the 32-byte digest is written out as
 * lower-case hex.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/error_text.hpp"
#include "platform/sha256.hpp"
#include "platform/system_library.hpp"

namespace corvane::platform {

namespace {

// Builds the error for a failed BCrypt call, with its status as eight upper-case hex digits:
// status 1 shows as 0x00000001.
Error hash_failure(NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return Error{std::string("Impossible de calculer l'empreinte SHA-256 du fichier (NTSTATUS ") +
               code + ")."};
}

}  // namespace

Result<std::string> sha256_hex(const ReadAt& read_at) {
  const SystemLibrary bcrypt(L"bcrypt.dll");
  const auto open =
      bcrypt.function<decltype(BCryptOpenAlgorithmProvider)>("BCryptOpenAlgorithmProvider");
  const auto close =
      bcrypt.function<decltype(BCryptCloseAlgorithmProvider)>("BCryptCloseAlgorithmProvider");
  const auto create = bcrypt.function<decltype(BCryptCreateHash)>("BCryptCreateHash");
  const auto destroy = bcrypt.function<decltype(BCryptDestroyHash)>("BCryptDestroyHash");
  const auto update = bcrypt.function<decltype(BCryptHashData)>("BCryptHashData");
  const auto finish = bcrypt.function<decltype(BCryptFinishHash)>("BCryptFinishHash");
  // Any export that could not be found, including when the DLL did not load, fails the whole
  // digest.
  if (!open || !close || !create || !destroy || !update || !finish) return system_error();

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (NTSTATUS s = open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0); !BCRYPT_SUCCESS(s))
    return hash_failure(s);
  const auto close_algorithm = [close](BCRYPT_ALG_HANDLE a) { close(a, 0); };
  const std::unique_ptr<void, decltype(close_algorithm)> algorithm_owner(algorithm,
                                                                         close_algorithm);
  BCRYPT_HASH_HANDLE hash = nullptr;
  // A null object buffer lets BCrypt keep the hash state itself (Windows 7 and later).
  if (NTSTATUS s = create(algorithm, &hash, nullptr, 0, nullptr, 0, 0); !BCRYPT_SUCCESS(s))
    return hash_failure(s);
  const auto destroy_hash = [destroy](BCRYPT_HASH_HANDLE h) { destroy(h); };
  // Declared after algorithm_owner, so it is destroyed first: the hash goes before the provider it
  // was made from.
  const std::unique_ptr<void, decltype(destroy_hash)> hash_owner(hash, destroy_hash);

  constexpr std::size_t kPiece = 1 << 20;
  for (std::uint64_t offset = 0;;) {
    auto piece = read_at(offset, kPiece);
    if (!piece) return piece.failure();
    std::string& bytes = piece.value();
    if (bytes.empty()) break;
    // read_at may give fewer bytes than asked; offset advances by what came, so no byte is hashed
    // twice or skipped.
    if (NTSTATUS s = update(hash, reinterpret_cast<PUCHAR>(bytes.data()),
                            static_cast<ULONG>(bytes.size()), 0);
        !BCRYPT_SUCCESS(s))
      return hash_failure(s);
    offset += bytes.size();
  }
  UCHAR digest[32];
  if (NTSTATUS s = finish(hash, digest, sizeof digest, 0); !BCRYPT_SUCCESS(s))
    return hash_failure(s);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte gives its high then its low nibble: 0x4F becomes "4f", so 32 bytes make 64
  // characters.
  for (UCHAR byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace corvane::platform
