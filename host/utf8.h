// UTF-8 decoding and encoding, shared by the token model and the standalone backing.
#pragma once

#include <cstddef>

#include "assertion.h"

namespace ravelin::detail {

// Decodes the well-formed UTF-8 sequence at `text[index]` into `code` and
// moves `index` past it. Leaves both alone and returns false when the bytes
// there are not well-formed UTF-8 (overlong, surrogate, out of range, cut off).
// `index` must be before the end. `Bytes` is any string or view with
// `size()` and `[]`.
template <typename Bytes>
bool decode_utf8(const Bytes& text, std::size_t& index, char32_t& code) {
  RAVELIN_ASSERT(index < text.size());
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(index);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    ++index;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (length > text.size() - index) return false;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(index + k) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(index + k) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  code = value;
  index += length;
  return true;
}

// Appends the UTF-8 form of the Unicode scalar value `code` to any string
// that takes `+= char`.
template <typename Out>
void append_utf8(Out& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace ravelin::detail
