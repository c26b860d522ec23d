/*
 * Answers the page's host questions from a platform constant and one registry lookup.
 */
#include "system_info.hpp"

#include "platform/registry.hpp"
#include "platform/system.hpp"

namespace corvane {

bool is_windows() { return platform::kIsWindows; }

bool check_webview2_installed() {
  // Only the key's presence counts; no version value is read.
  return platform::registry_key_exists(platform::Hive::LocalMachine,
                                       "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
                                       "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
}

}  // namespace corvane
