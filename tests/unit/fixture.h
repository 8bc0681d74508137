// Shared test fixture: Rust source text in, token streams and their descriptions out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/standalone/lexer.h"
#include "host/standalone/printer.h"
#include "host/standalone/source_map.h"
#include "host/token_stream.h"
#include "src/settings/settings.h"

namespace ravelin::testing {

// A list's elements in a vector, for comparing with a table's expectation.
template <typename T>
std::vector<T> as_vector(const List<T>& list) {
  return std::vector<T>(list.begin(), list.end());
}

// The settings that are on, in the order `Setting` declares them.
inline std::vector<Setting> settings_on(const Settings& settings) {
  std::vector<Setting> on;
  for (Setting setting :
       {Setting::AssertUnwindSafe, Setting::AllowNotMacro, Setting::ProcMacroHack}) {
    if (settings.is_set(setting)) on.push_back(setting);
  }
  return on;
}

// The trees of `text`, spans from `map`; a text that does not lex fails the test.
inline TokenStream lex_or_fail(std::string_view text, standalone::SourceMap& map) {
  auto lexed = standalone::lex(text, map);
  if (auto* error = std::get_if<standalone::LexError>(&lexed)) {
    ADD_FAILURE() << "fixture does not lex: " << error->message << " at " << error->position.line
                  << ":" << error->position.column << "\n"
                  << text;
    return TokenStream();
  }
  return std::get<TokenStream>(std::move(lexed));
}

// A description with the span dropped from each line: what a round trip keeps.
inline std::string without_spans(const std::string& description) {
  std::string out;
  std::size_t start = 0;
  while (start < description.size()) {
    const std::size_t end = description.find('\n', start);
    const std::string line = description.substr(start, end - start);
    out += line.substr(0, line.rfind(' ')) + "\n";
    start = end + 1;
  }
  return out;
}

// `stream` with each `$(...)` turned into an invisible group at the
// parentheses' span, as `macro_rules!` wraps the fragments it substitutes.
inline TokenStream with_invisible_groups(const TokenStream& stream) {
  TokenStream out;
  for (std::size_t index = 0; index < stream.size(); ++index) {
    const TokenTree& tree = stream[index];
    const Group* group = tree.group();
    const bool marker = tree.is_punct('$') && index + 1 < stream.size() &&
                        stream[index + 1].is_group(Delimiter::Parenthesis);
    if (marker) {
      const Group& parens = *stream[++index].group();
      out.push(Group::received(Delimiter::None, with_invisible_groups(parens.stream()),
                               parens.span(), parens.origin()));
    } else if (group != nullptr) {
      out.push(Group::received(group->delimiter(), with_invisible_groups(group->stream()),
                               group->span(), group->origin()));
    } else {
      out.push(tree);
    }
  }
  return out;
}

class SourceFixture {
 public:
  // Streams lexed here share one map, so their spans stay comparable.
  TokenStream lex(std::string_view text) { return lex_or_fail(text, map_); }
  // Lexes `text` with each `$(...)` as an invisible group.
  TokenStream lex_invisible(std::string_view text) {
    return with_invisible_groups(lex_or_fail(text, map_));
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
