#include "shortcut.hpp"

namespace corvane {

Status create_desktop_shortcut(const std::string&) {
  return Error{"create_desktop_shortcut is not available yet"};
}

}  // namespace corvane
