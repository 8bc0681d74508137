// The C entry over standalone trees: the path that rustc's calls take, for
// tests, benchmarks and fuzzers that start from text.
#pragma once

#include <cstdint>
#include <string>

#include "../token_stream.h"

namespace ravelin::standalone {

struct Expansion {
  // A RAVELIN_STATUS_ value, and the core's message when it is not OK.
  std::int32_t status;
  std::string message;
  // What the core emitted: each received tree given back as the very tree
  // it was, created trees at the spans of the trees they name.
  TokenStream output;
};

// Calls `ravelin_expand` as the Rust host does: the top-level trees of
// `args` and `item` cross as records, a group's first trees only when the
// core asks for them, and the output is built from the core's nodes.
Expansion expand(const TokenStream& args, const TokenStream& item);

}  // namespace ravelin::standalone
