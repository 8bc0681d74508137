// Token streams back to text.
#pragma once

#include <string>

#include "../token_stream.h"
#include "source_map.h"
#include "std_text.h"

namespace ravelin::standalone {

// Source text of `stream`: trees separated by one space, except after a
// `Joint` punct and between a `#` punct and a bracket group (`#[attr]`);
// `(x)`, `[x]`, `{ x }` (`{}` when empty), and an invisible group as its
// contents. Lexing the result gives back the same trees, spans aside.
std::string print(const TokenStream& stream);

// One line per tree, a group's trees after it indented two more spaces:
// kind, text or character, spacing or delimiter, and the span as
// `line:column-line:column`, or `call_site` for the call-site span:
//   Group Bracket 1:2-1:14
//     Punct ':' Joint 1:3-1:4
//     Ident doc 1:4-1:7
//     Literal "x" 1:10-1:13
// A literal's text is shown as it is, so one that spans lines spans lines
// here too. A span that `map` did not issue throws std::out_of_range.
std::string describe(const TokenStream& stream, const SourceMap& map);

}  // namespace ravelin::standalone
