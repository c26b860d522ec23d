#pragma once
// Folder trees as the depot move needs them: listing, rename and copy with replacement, removal.
// Paths are UTF-8 text in the platform's native form; failures carry the system error text.
#include <memory>
#include <optional>
#include <string>

#include "result.hpp"

namespace corvane::platform {

// The names of a folder's direct entries, in the order the file system gives them, without
// "." and "..".
class DirectoryListing {
 public:
  static Result<DirectoryListing> open(const std::string& path);
  DirectoryListing(DirectoryListing&&) noexcept;
  DirectoryListing& operator=(DirectoryListing&&) noexcept;
  ~DirectoryListing();
  // The next name, nothing at the end, or the error that stopped the listing.
  Result<std::optional<std::string>> next();

 private:
  struct State;
  explicit DirectoryListing(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Renames within one file system, replacing a file (or, on POSIX, an empty folder) at `to`.
Status rename_replacing(const std::string& from, const std::string& to);

// Removes the folder and everything in it; a link inside is removed, not followed.
Status remove_tree(const std::string& path);

// Removes a folder only when it is empty; answers false, touching nothing, when it is not.
Result<bool> remove_empty_folder(const std::string& path);

// Removes a link (symbolic link or junction) itself, never what it leads to.
Status remove_link(const std::string& path);

// Whether `inner` names `outer` itself or something below it, after both are made absolute
// and "." / ".." / doubled and trailing separators are removed lexically (links are not
// resolved). Letter case is ignored on Windows.
bool is_same_or_inside(const std::string& inner, const std::string& outer);

}  // namespace corvane::platform
