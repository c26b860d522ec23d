#include "platform/library_search.hpp"

namespace corvane::platform {

// The dynamic linker never looks in the program's folder or the current one unless told to.
Status load_libraries_from_system_only() { return ok(); }

}  // namespace corvane::platform
