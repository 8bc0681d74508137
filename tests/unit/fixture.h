// Shared test fixture: Rust source text in, token streams and their descriptions out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "host/standalone/lexer.h"
#include "host/standalone/printer.h"
#include "host/standalone/source_map.h"
#include "host/token_stream.h"

namespace ravelin::testing {

class SourceFixture {
 public:
  // Streams lexed here share one map, so their spans stay comparable.
  TokenStream lex(std::string_view text) {
    auto lexed = standalone::lex(text, map_);
    if (auto* error = std::get_if<standalone::LexError>(&lexed)) {
      ADD_FAILURE() << "fixture does not lex: " << error->message << " at " << error->position.line
                    << ":" << error->position.column << "\n"
                    << text;
      return TokenStream();
    }
    return std::get<TokenStream>(std::move(lexed));
  }

  std::string describe(const TokenStream& stream) const {
    return standalone::describe(stream, map_);
  }

  std::string describe(const TokenTree& tree) const {
    TokenStream stream;
    stream.push(tree);
    return describe(stream);
  }

  // `L:C-L:C`, or `call_site`.
  std::string span(Span span) const {
    if (span.is_call_site()) return "call_site";
    const standalone::Region region = map_.region(span);
    return std::to_string(region.start.line) + ":" + std::to_string(region.start.column) + "-" +
           std::to_string(region.end.line) + ":" + std::to_string(region.end.column);
  }

 private:
  standalone::SourceMap map_;
};

inline std::string print(const TokenStream& stream) { return standalone::print(stream); }

template <typename Trees>
std::string print_trees(const Trees& trees) {
  TokenStream stream;
  for (const TokenTree& tree : trees) stream.push(tree);
  return standalone::print(stream);
}

}  // namespace ravelin::testing
