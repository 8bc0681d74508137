// Rust source text to token streams, the way rustc hands them to a macro.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "../token_stream.h"
#include "source_map.h"

namespace ravelin::standalone {

struct LexError {
  std::string message;
  Position position;
};

// Tokenizes `source`; each tree gets a span issued by `map`, and received
// trees carry their span handle as their origin.
std::variant<TokenStream, LexError> lex(std::string_view source, SourceMap& map);

}  // namespace ravelin::standalone
