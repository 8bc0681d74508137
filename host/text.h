// Byte strings for names, literal source forms and messages: a borrowed
// view and an owned text. Not <string> or <string_view>: see "Headers the
// core may include" in CONTRIBUTING.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assertion.h"

namespace ravelin {

// A view of bytes owned elsewhere. Usually text is UTF-8; nothing here
// depends on it.
class TextView {
 public:
  constexpr TextView() = default;
  // A NUL-terminated string, without its terminator.
  constexpr TextView(const char* c_string) : data_(c_string), size_(length_of(c_string)) {}
  // `data` may be null only when `size` is 0.
  constexpr TextView(const char* data, std::size_t size) : data_(data), size_(size) {
    RAVELIN_ASSERT(data != nullptr || size == 0);
  }

  constexpr const char* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](std::size_t index) const {
    RAVELIN_ASSERT(index < size_);
    return data_[index];
  }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }

 private:
  static constexpr std::size_t length_of(const char* c_string) {
    RAVELIN_ASSERT(c_string != nullptr);
    std::size_t length = 0;
    while (c_string[length] != '\0') ++length;
    return length;
  }

  const char* data_ = "";
  std::size_t size_ = 0;
};

// Owned bytes, always followed by a NUL so that `c_str` needs no copy.
// Texts of up to kInline bytes, which most names are, live inside the
// object and cost no allocation; moving one copies them. A text moved from
// is empty.
class Text {
 public:
  static constexpr std::size_t kInline = 15;

  Text() noexcept = default;
  Text(const char* c_string) : Text(TextView(c_string)) {}
  Text(const char* data, std::size_t size) : Text(TextView(data, size)) {}
  Text(TextView view);
  Text(const Text& other);
  Text(Text&& other) noexcept { take(other); }
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  const char* data() const { return bytes_; }
  const char* c_str() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t index) const {
    RAVELIN_ASSERT(index < size_);
    return bytes_[index];
  }
  operator TextView() const { return TextView(bytes_, size_); }

  // Each throws std::bad_alloc, and changes nothing, when the size would
  // not fit in a std::size_t with the terminator.
  Text& operator+=(char byte);
  Text& operator+=(TextView more);
  void reserve(std::size_t capacity);
  // Empties the text; the memory stays for reuse, as a List's does.
  void clear() noexcept;

 private:
  bool is_inline() const { return bytes_ == inline_; }
  // Frees any allocated bytes and leaves the text empty and inline.
  void release() noexcept;
  // Takes `other`'s bytes and leaves it empty. Inline: every tree that
  // moves moves its texts.
  void take(Text& other) noexcept {
    if (other.is_inline()) {
      std::memcpy(inline_, other.inline_, sizeof inline_);
      bytes_ = inline_;
      capacity_ = kInline;
    } else {
      bytes_ = other.bytes_;
      capacity_ = other.capacity_;
    }
    size_ = other.size_;
    other.bytes_ = other.inline_;
    other.size_ = 0;
    other.capacity_ = kInline;
    other.inline_[0] = '\0';
  }

  char* bytes_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;  // bytes before the terminator
  char inline_[kInline + 1] = {};
};

// Byte for byte; for texts and views alike.
bool operator==(TextView a, TextView b);
inline bool operator!=(TextView a, TextView b) { return !(a == b); }

Text operator+(TextView a, TextView b);

// Appends `value` in `base` (2 to 16, lowercase digits), without leading zeros.
void append_digits(Text& out, std::uint64_t value, unsigned base);

// `value` in decimal digits.
Text decimal(std::uint64_t value);

}  // namespace ravelin
