#pragma once
// A Windows kernel handle closed on every path out (Windows sources only). Both of the API's
// "no handle" values, null and INVALID_HANDLE_VALUE, read as empty.
#include <windows.h>

#include <utility>

namespace corvane::platform {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  // For the API calls that hand a new handle back through a pointer.
  HANDLE* out() { return &h_; }
  bool valid() const { return h_ != nullptr; }
  explicit operator bool() const { return valid(); }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }
  // Closes now so that a failing close is seen.
  bool close() {
    const BOOL closed = h_ ? CloseHandle(h_) : TRUE;
    h_ = nullptr;
    return closed != 0;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace corvane::platform
