// Fuzz target: arbitrary bytes as attribute arguments and item, through lexer, expansion and
// printer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "host/standalone/lexer.h"
#include "host/standalone/printer.h"
#include "src/lib/driver.h"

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
  if (!std::holds_alternative<ravelin::TokenStream>(args) ||
      !std::holds_alternative<ravelin::TokenStream>(item)) {
    return 0;
  }
  const ravelin::TokenStream& received = std::get<ravelin::TokenStream>(item);
  const ravelin::TokenStream output =
      ravelin::ravelin(std::get<ravelin::TokenStream>(args), received);

  // The output always begins with the item's trees or with its attributes and signature,
  // so it is never empty unless the item was and the expansion succeeded, which it cannot.
  if (output.empty()) __builtin_trap();
  // Printing and describing must cope with whatever came out.
  const std::string text = ravelin::standalone::print(output);
  const std::string description = ravelin::standalone::describe(output, map);
  if (text.empty() || description.empty()) __builtin_trap();
  return 0;
}
