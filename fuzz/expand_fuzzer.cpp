// Fuzz target: bytes as Rust source, through the lexer, the C entry that the
// Rust host calls and the printer. The output must be exactly what the rules
// give (the rewritten item, or the item unchanged and one `compile_error!`
// with one of the six messages), the same on a second run, and lex back from
// its printed form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "fuzz/expected_expansion.h"
#include "host/compiler/abi.h"
#include "host/standalone/entry.h"
#include "host/standalone/lexer.h"
#include "host/standalone/printer.h"

namespace {

using ravelin::TokenStream;
using ravelin::fuzz::Comparison;

[[noreturn]] void violated(const char* property, const std::string& detail) {
  std::fprintf(stderr, "property violated: %s\n%s\n", property, detail.c_str());
  std::abort();
}

// The output of the C entry, which a sound host never sees fail.
TokenStream expanded(const TokenStream& args, const TokenStream& item) {
  ravelin::standalone::Expansion expansion = ravelin::standalone::expand(args, item);
  if (expansion.status != RAVELIN_STATUS_OK) {
    violated("the C entry expands",
             "status " + std::to_string(expansion.status) + ": " + expansion.message);
  }
  return std::move(expansion.output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A NUL byte, when present, separates the arguments from the item.
  const std::size_t split = input.find('\0');
  const std::string_view args_text = split == std::string_view::npos ? "" : input.substr(0, split);
  const std::string_view item_text =
      split == std::string_view::npos ? input : input.substr(split + 1);

  ravelin::standalone::SourceMap map;
  auto args = ravelin::standalone::lex(args_text, map);
  auto item = ravelin::standalone::lex(item_text, map);
  if (!std::holds_alternative<TokenStream>(args) || !std::holds_alternative<TokenStream>(item)) {
    return 0;
  }
  const TokenStream& received_args = std::get<TokenStream>(args);
  const TokenStream& received_item = std::get<TokenStream>(item);

  const TokenStream output = expanded(received_args, received_item);
  const ravelin::fuzz::Expectation expected =
      ravelin::fuzz::expected_expansion(received_args, received_item);
  const std::string difference =
      ravelin::fuzz::first_difference(expected.output, output, Comparison{});
  if (!difference.empty()) {
    violated("the output is what the rules give",
             difference + "\nexpected: " + ravelin::standalone::describe(expected.output, map) +
                 "\nactual: " + ravelin::standalone::describe(output, map));
  }

  const TokenStream again = expanded(received_args, received_item);
  const std::string drift = ravelin::fuzz::first_difference(output, again, Comparison{});
  if (!drift.empty()) violated("the same input gives the same output", drift);

  const std::string text = ravelin::standalone::print(output);
  ravelin::standalone::SourceMap reread_map;
  auto reread = ravelin::standalone::lex(text, reread_map);
  if (auto* error = std::get_if<ravelin::standalone::LexError>(&reread)) {
    // The expansion adds up to three levels around the body; the lexer
    // refuses to go past its own limit.
    if (ravelin::fuzz::nesting_depth(output) <= ravelin::standalone::kMaxNestingDepth) {
      violated("the printed output lexes", error->message + " in\n" + text);
    }
    return 0;
  }
  const std::string reread_difference = ravelin::fuzz::first_difference(
      output, std::get<TokenStream>(reread), Comparison{false, true});
  if (!reread_difference.empty()) {
    violated("the printed output lexes back to the same trees", reread_difference + "\n" + text);
  }
  return 0;
}
