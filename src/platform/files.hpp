#pragma once
// Files as the backend uses them. Paths are UTF-8 text in the platform's native form; failures
// carry the system error text (message, then " (os error N)").
#include <string>
#include <string_view>

#include "result.hpp"

namespace corvane::platform {

// Links are followed; any failure to read the file system's information counts as false.
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);

// Creates the folder and every missing parent; an existing folder is fine.
Status create_directories(const std::string& path);

// The whole file, as bytes.
Result<std::string> read_file(const std::string& path);

// Replaces the file's content so that a reader never sees a partial file: the bytes go to a
// temporary file in the same folder, are flushed to disk, then renamed over `path`.
Status write_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace corvane::platform
