// A value that may be absent. Not <optional>: see "Headers the core may
// include" in CONTRIBUTING.md.
#pragma once

#include <new>
#include <utility>

#include "assertion.h"

namespace ravelin {

// Thrown by `Optional::value` on an empty optional: a bug in the caller.
struct EmptyOptionalAccess {
  const char* what() const noexcept { return "an empty optional value was read"; }
};

// An optional moved from keeps its value, itself moved from, as
// std::optional does.
template <typename T>
class Optional {
 public:
  Optional() noexcept {}
  Optional(const T& value) : engaged_(true) { new (&value_) T(value); }
  Optional(T&& value) : engaged_(true) { new (&value_) T(std::move(value)); }
  Optional(const Optional& other) {
    if (other.engaged_) new (&value_) T(other.value_);
    engaged_ = other.engaged_;
  }
  Optional(Optional&& other) noexcept(noexcept(T(std::declval<T&&>()))) {
    if (other.engaged_) new (&value_) T(std::move(other.value_));
    engaged_ = other.engaged_;
  }
  Optional& operator=(const Optional& other) {
    if (this != &other) {
      Optional copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Optional& operator=(Optional&& other) noexcept(noexcept(T(std::declval<T&&>()))) {
    if (this != &other) {
      reset();
      if (other.engaged_) new (&value_) T(std::move(other.value_));
      engaged_ = other.engaged_;
    }
    return *this;
  }
  ~Optional() { reset(); }

  bool has_value() const { return engaged_; }
  explicit operator bool() const { return engaged_; }
  // These four need a value; `value` checks for one in every build.
  T& operator*() {
    RAVELIN_ASSERT(engaged_);
    return value_;
  }
  const T& operator*() const {
    RAVELIN_ASSERT(engaged_);
    return value_;
  }
  T* operator->() {
    RAVELIN_ASSERT(engaged_);
    return &value_;
  }
  const T* operator->() const {
    RAVELIN_ASSERT(engaged_);
    return &value_;
  }
  // Throws EmptyOptionalAccess when there is no value.
  T& value() {
    if (!engaged_) throw EmptyOptionalAccess();
    return value_;
  }
  const T& value() const {
    if (!engaged_) throw EmptyOptionalAccess();
    return value_;
  }
  void reset() noexcept {
    if (engaged_) value_.~T();
    engaged_ = false;
  }

 private:
  union {
    T value_;
  };
  bool engaged_ = false;
};

}  // namespace ravelin
