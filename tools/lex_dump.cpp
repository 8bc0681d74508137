// lex_dump FILE: the standalone lexer's trees for a Rust source file, one
// line per tree in the form tests/e2e/run.py gives the records of
// #[inspect], so that the two compare line for line:
//
//   group {} 3:9-5:2 open 3:9-3:10 close 5:1-5:2 src
//     punct : joint 4:5-4:6 src
//     ident x 4:6-4:7 src
//     literal "a<LF>b" 4:8-5:3 src
//
// Two spaces of indent per group level; spans `LINE:COL-LINE:COL`, end
// exclusive, columns in characters from 1; a line feed, carriage return or
// tab in a token's text shown as <LF>, <CR>, <TAB>. Every tree is written
// code, so every context is `src`. A lex error goes to stderr as
// `FILE:LINE:COL: error: MESSAGE`, with exit status 1.
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/standalone/lexer.h"
#include "host/standalone/source_map.h"
#include "host/token_stream.h"
#include "host/utf8.h"

namespace {

using ravelin::Delimiter;
using ravelin::Spacing;
using ravelin::TokenStream;
using ravelin::TokenTree;
using ravelin::standalone::Position;
using ravelin::standalone::Region;
using ravelin::standalone::SourceMap;

// The characters of the text, line by line, to look up what stands at a
// position.
class Lines {
 public:
  explicit Lines(std::string_view text) : lines_(1) {
    for (std::size_t index = 0; index < text.size();) {
      char32_t code = 0;
      if (!ravelin::detail::decode_utf8(text, index, code)) break;
      if (code == '\n') {
        lines_.emplace_back();
      } else {
        lines_.back().push_back(code);
      }
    }
  }

  // The character at `at`, or 0 outside the text.
  char32_t at(Position at) const {
    if (at.line < 1 || at.line > lines_.size()) return 0;
    const std::vector<char32_t>& line = lines_[at.line - 1];
    return at.column >= 1 && at.column <= line.size() ? line[at.column - 1] : 0;
  }

 private:
  std::vector<std::vector<char32_t>> lines_;
};

std::string location(Region region) {
  return std::to_string(region.start.line) + ":" + std::to_string(region.start.column) + "-" +
         std::to_string(region.end.line) + ":" + std::to_string(region.end.column);
}

std::string shown_text(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') {
      out += "<LF>";
    } else if (ch == '\r') {
      out += "<CR>";
    } else if (ch == '\t') {
      out += "<TAB>";
    } else {
      out += ch;
    }
  }
  return out;
}

const char* delimiters(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return "()";
    case Delimiter::Bracket: return "[]";
    case Delimiter::Brace: return "{}";
    case Delimiter::None: break;
  }
  return "none";
}

class Dumper {
 public:
  Dumper(const SourceMap& map, const Lines& lines) : map_(map), lines_(lines) {}

  void stream(const TokenStream& trees, std::size_t depth, std::string& out) const {
    for (const TokenTree& tree : trees) {
      out.append(2 * depth, ' ');
      out += line(tree);
      out += " src\n";
      if (const ravelin::Group* group = tree.group()) stream(group->stream(), depth + 1, out);
    }
  }

 private:
  std::string line(const TokenTree& tree) const {
    const Region region = map_.region(tree.span());
    if (const ravelin::Group* group = tree.group()) {
      const char* pair = delimiters(group->delimiter());
      // A group lexed from delimiters starts at its opener, and its
      // delimiters are one character each; the group a doc comment becomes
      // has the whole comment for every span.
      Region open = region;
      Region close = region;
      if (lines_.at(region.start) == static_cast<unsigned char>(pair[0])) {
        open.end = {region.start.line, region.start.column + 1};
        close.start = {region.end.line, region.end.column - 1};
      }
      return std::string("group ") + pair + " " + location(region) + " open " + location(open) +
             " close " + location(close);
    }
    if (const ravelin::Punct* punct = tree.punct()) {
      std::string character;
      ravelin::detail::append_utf8(character, punct->as_char());
      const char* spacing = punct->spacing() == Spacing::Joint ? " joint " : " alone ";
      return "punct " + character + spacing + location(region);
    }
    if (const ravelin::Ident* ident = tree.ident()) {
      return "ident " + ravelin::std_string(ident->text()) + " " + location(region);
    }
    return "literal " + shown_text(ravelin::std_view(tree.literal()->text())) + " " +
           location(region);
  }

  const SourceMap& map_;
  const Lines& lines_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: lex_dump FILE\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  SourceMap map;
  auto lexed = ravelin::standalone::lex(text, map);
  if (const auto* error = std::get_if<ravelin::standalone::LexError>(&lexed)) {
    std::cerr << argv[1] << ":" << error->position.line << ":" << error->position.column
              << ": error: " << error->message << "\n";
    return 1;
  }
  std::string out;
  Dumper(map, Lines(text)).stream(std::get<TokenStream>(lexed), 0, out);
  std::cout << out;
  return std::cout.flush() ? 0 : 2;
}
