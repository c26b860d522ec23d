/*
 * Supplies record(), the ServerInfo every test passes in, and ConfigWrite, a fixture giving each
 * test a fresh temporary folder with the install, configuration and backup paths below it.
 */
#pragma once
// What client_config_test.cpp and client_config_posix_test.cpp share.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "client_config.hpp"
#include "platform/path.hpp"
#include "support/test_support.hpp"

namespace corvane::test {

// The defaults produce kPreview; the name and both app ids are fixed and never appear in the
// preview.
inline ServerInfo record(std::string host = "gameserver", std::uint16_t port = 443,
                         bool tls = true) {
  ServerInfo s;
  s.server_name = "Corvane";
  s.host = std::move(host);
  s.https_port = port;
  s.secure_connections = tls;
  s.client.steam_app_id = 230410;
  s.client.steam_depot_id = 230411;
  return s;
}

// Writes into an install folder whose name is not ASCII.
class ConfigWrite : public ::testing::Test {
 protected:
  TempDir dir;
  std::string install() const { return dir.str("Jeux \xC3\xA9t\xC3\xA9/Warframe"); }
  std::filesystem::path config() const {
    // u8path reads the install string as UTF-8 on every platform.
    return std::filesystem::u8path(install()) / "OpenWF" / "Client Config.json";
  }
  std::filesystem::path backup() const {
    return std::filesystem::u8path(install()) / "OpenWF" / "Client Config.json.bak";
  }
  // Built as a string with the platform separator, to compare with the string write_client_config
  // returns.
  std::string expected_path() const {
    const std::string sep(1, platform::kSeparator);
    return install() + sep + "OpenWF" + sep + "Client Config.json";
  }
  // Creates the parent folders first, so a test can plant a file before OpenWF exists.
  void put(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    write_file(p, bytes);
  }
};

}  // namespace corvane::test
