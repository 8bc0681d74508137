// Token streams back to text.
#pragma once

#include <string>

#include "../token_stream.h"
#include "source_map.h"

namespace ravelin::standalone {

// Source text of `stream`: trees separated by one space, except after a
// `Joint` punct; `(x)`, `[x]`, `{ x }`, and an invisible group as its contents.
std::string print(const TokenStream& stream);

// One line per tree, nested trees indented: kind, text or character,
// spacing or delimiter, and the span as `line:column-line:column`, or
// `call_site` for the call-site span.
std::string describe(const TokenStream& stream, const SourceMap& map);

}  // namespace ravelin::standalone
