// The installer check, the same on both systems; the launch itself is run for real in
// launch_posix_test.cpp and launch_windows_test.cpp.

#include "launch_test.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bootstrapper.hpp"
#include "bootstrapper_launch.hpp"
#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace corvane {
namespace {

using test::reader_of;

void put_le(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// An installer laid out as signed ones are: headers, one section at 0x200-0x300, the payload
// after it (0x300-0x400), and the certificate table last (0x400-0x480), named by the fifth
// directory entry of a PE32 or PE32+ optional header (left empty when not `is_signed`).
constexpr std::size_t kSectionEnd = 0x300, kPayloadEnd = 0x400, kSignedSize = 0x480;
std::string signed_installer(bool pe32_plus, bool is_signed = true,
                             std::uint32_t directories = 16) {
  const std::size_t optional_at = 0x58;
  const std::size_t directories_at = optional_at + (pe32_plus ? 112 : 96);
  const std::size_t optional_size = directories_at + 16 * 8 - optional_at;
  const std::size_t section_at = optional_at + optional_size;
  std::string bytes(kSignedSize, '\0');
  bytes.replace(0, 2, "MZ");
  put_le(bytes, 0x3C, 0x40, 4);
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  put_le(bytes, 0x44, pe32_plus ? 0x8664 : 0x14C, 2);
  put_le(bytes, 0x46, 1, 2);  // one section
  put_le(bytes, 0x54, static_cast<std::uint32_t>(optional_size), 2);
  put_le(bytes, optional_at, pe32_plus ? 0x20B : 0x10B, 2);
  put_le(bytes, directories_at - 4, directories, 4);
  if (is_signed) {
    put_le(bytes, directories_at + 4 * 8, kPayloadEnd, 4);
    put_le(bytes, directories_at + 4 * 8 + 4, kSignedSize - kPayloadEnd, 4);
  }
  bytes.replace(section_at, 5, ".text");
  put_le(bytes, section_at + 16, 0x100, 4);
  put_le(bytes, section_at + 20, 0x200, 4);
  return bytes;
}

TEST(IsWindowsProgram, ASignedInstallerNeedsItsWholeCertificateTable) {
  for (const bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    const std::string whole = signed_installer(plus);
    struct Case {
      const char* name;
      std::string bytes;
      bool expected;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"cut after its last section", whole.substr(0, kSectionEnd), false},
        {"cut after its payload", whole.substr(0, kPayloadEnd), false},
        {"cut one byte short", whole.substr(0, kSignedSize - 1), false},
        // Judged as before: what cannot be told from a whole program.
        {"no certificate table, cut after its last section",
         signed_installer(plus, false).substr(0, kSectionEnd), true},
        {"directory count without the table's entry",
         signed_installer(plus, true, 4).substr(0, kSectionEnd), true},
    };
    for (const Case& c : cases) {
      auto got = is_windows_program(reader_of(c.bytes));
      ASSERT_TRUE(got.ok()) << c.name;
      EXPECT_EQ(got.value(), c.expected) << c.name;
    }
  }
}

// The same check on a real file, through the launch.
TEST(OpenInstaller, ACutSignedInstallerIsNotStarted) {
  test::TempDir dir;
  const std::string path = dir.str("Bootstrapper Setup.exe");
  test::write_file(path, signed_installer(true).substr(0, kSectionEnd));
  EXPECT_EQ(open_installer(path).error(), kNotWindowsProgram);
}

}  // namespace
}  // namespace corvane
