// Owned and borrowed byte strings.
#include "text.h"

#include <cstring>
#include <new>

namespace ravelin {
namespace {

constexpr std::size_t kMaxSize = static_cast<std::size_t>(-1);

// Room for `capacity` bytes and the terminator.
char* allocate(std::size_t capacity) {
  // One more byte for the terminator would wrap the size to 0.
  if (capacity == kMaxSize) throw std::bad_alloc();
  return new char[capacity + 1];
}

}  // namespace

bool operator==(TextView a, TextView b) {
  // An empty view may hold a null pointer, which `memcmp` must not be given even for zero bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

Text::Text(TextView view) {
  // Reserving first makes the capacity exact: 20 bytes get room for 20, where growth from the
  // inline 15 would give 30.
  reserve(view.size());
  *this += view;
}

// What counts is the other text's size, not its capacity, so a short text in a large allocation is
// copied into the inline bytes.
Text::Text(const Text& other) : size_(other.size_) {
  if (other.size_ > kInline) {
    bytes_ = allocate(other.size_);
    capacity_ = other.size_;
  }
  std::memcpy(bytes_, other.bytes_, other.size_ + 1);
}

Text& Text::operator=(const Text& other) {
  // The copy is made before anything here changes, so a failed allocation leaves this text intact.
  if (this != &other) *this = Text(other);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release();
    take(other);
  }
  return *this;
}

Text::~Text() {
  if (!is_inline()) delete[] bytes_;
}

void Text::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  char* const bytes = allocate(capacity);
  std::memcpy(bytes, bytes_, size_ + 1);
  if (!is_inline()) delete[] bytes_;
  bytes_ = bytes;
  capacity_ = capacity;
}

Text& Text::operator+=(char byte) { return *this += TextView(&byte, 1); }

Text& Text::operator+=(TextView more) {
  if (more.empty()) return *this;
  // Written as a subtraction because the sum itself could wrap.
  if (more.size() > kMaxSize - size_) throw std::bad_alloc();
  const std::size_t size = size_ + more.size();
  if (size > capacity_) {
    // Doubling keeps repeated small appends cheap: a full inline text plus 1 byte gets room for
    // 30, plus 40 bytes exactly 55. The fallback stays one below the size `allocate` refuses.
    const std::size_t doubled = capacity_ <= kMaxSize / 2 ? capacity_ * 2 : kMaxSize - 1;
    const std::size_t capacity = size > doubled ? size : doubled;
    char* const bytes = allocate(capacity);
    std::memcpy(bytes, bytes_, size_);
    // `more` may be a view of the old bytes, so they go only after the copy.
    std::memcpy(bytes + size_, more.data(), more.size());
    if (!is_inline()) delete[] bytes_;
    bytes_ = bytes;
    capacity_ = capacity;
  } else {
    std::memcpy(bytes_ + size_, more.data(), more.size());
  }
  size_ = size;
  bytes_[size_] = '\0';
  return *this;
}

void Text::clear() noexcept {
  size_ = 0;
  bytes_[0] = '\0';
}

void Text::release() noexcept {
  if (!is_inline()) delete[] bytes_;
  bytes_ = inline_;
  size_ = 0;
  capacity_ = kInline;
  inline_[0] = '\0';
}

Text operator+(TextView a, TextView b) {
  Text out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b;
  return out;
}

void append_digits(Text& out, std::uint64_t value, unsigned base) {
  RAVELIN_ASSERT(base >= 2 && base <= 16);
  // Enough for the longest case, a 64-bit value in base 2.
  char digits[64];
  std::size_t count = 0;
  // Digits come out lowest first and are appended in reverse: 26 in base 16 stores `a`, `1` and
  // yields `1a`. The body runs once even for 0, which gives `0`.
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  while (count > 0) out += digits[--count];
}

Text decimal(std::uint64_t value) {
  Text out;
  append_digits(out, value, 10);
  return out;
}

}  // namespace ravelin
