// Rust source text to token streams, the way rustc hands them to a macro.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "../token_stream.h"
#include "source_map.h"
#include "std_text.h"

namespace ravelin::standalone {

// The deepest nesting of delimiters `lex` accepts: a group inside 256 others
// is an error, so that no deep input can exhaust the stack of the code that
// walks or destroys the result.
inline constexpr std::size_t kMaxNestingDepth = 256;

// What stopped `lex`: a lower-case message, and the 1-based line and column
// (in Unicode scalar values) of the problem. An unterminated literal or
// comment and an unclosed delimiter are reported where they start.
struct LexError {
  std::string message;
  Position position;
};

// Tokenizes `source` into the trees rustc hands a macro for the same text,
// for text in the forms tests write; it does not check what rustc rejects:
// - whitespace (Pattern_White_Space) and comments are skipped (a shebang
//   line is not: `#!x` is two puncts and an identifier, so that printed text
//   lexes back); doc comments become `#[doc = "..."]` (inner: `#![doc =
//   "..."]`, `#` and `!` both `Alone`), quotes, backslashes and ASCII
//   controls escaped as Rust's `char::escape_debug` does, every tree of it
//   carrying the span of the whole comment;
// - each punctuation character is one `Punct`, `Joint` when the next
//   character is punctuation and does not start a comment (the `'` of a
//   lifetime is not punctuation here: `&'a` gives `&` `Alone`);
// - a lifetime `'a` is a `Joint` punct `'` and then the identifier `a`, both
//   spanning `'a`;
// - literals (strings, raw strings, characters, their byte forms and
//   numbers) keep their exact source text, suffix included; escapes are
//   stepped over, not read;
// - an identifier is ASCII letters, digits and `_`, with any character
//   beyond ASCII but whitespace taken as a letter; raw ones keep their `r#`.
// Each tree gets a span from `map` (line and column, counted in Unicode
// scalar values, a tab and a carriage return being one column each), and
// received trees carry their span handle as their origin. Any byte string
// gives a stream or an error: text that is not UTF-8, a character that
// starts no token, an unterminated literal or comment, a delimiter that
// does not match.
std::variant<TokenStream, LexError> lex(std::string_view source, SourceMap& map);

}  // namespace ravelin::standalone
