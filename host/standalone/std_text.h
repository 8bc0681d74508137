// The token model's text as the standard library's, for the code that does
// not ship in the crate: the standalone backing, tests, tools and fuzzers.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "../text.h"

namespace ravelin {

inline std::string_view std_view(TextView text) { return {text.data(), text.size()}; }
inline std::string std_string(TextView text) { return std::string(text.data(), text.size()); }
inline Text to_text(std::string_view text) { return Text(text.data(), text.size()); }

// Exact overloads, so that a literal compares without ambiguity.
inline bool operator==(const Text& a, const char* b) { return TextView(a) == TextView(b); }
inline bool operator!=(const Text& a, const char* b) { return TextView(a) != TextView(b); }
inline bool operator==(TextView a, const std::string& b) { return std_view(a) == b; }
inline bool operator==(const std::string& a, TextView b) { return a == std_view(b); }
inline bool operator!=(TextView a, const std::string& b) { return std_view(a) != b; }
inline bool operator!=(const std::string& a, TextView b) { return a != std_view(b); }

// For test failure messages.
inline std::ostream& operator<<(std::ostream& out, TextView text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
inline std::ostream& operator<<(std::ostream& out, const Text& text) {
  return out << TextView(text);
}

}  // namespace ravelin
