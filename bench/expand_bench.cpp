// Expansion cost against body size and signature length, through the C entry
// that the Rust host calls, over standalone trees.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "host/compiler/abi.h"
#include "host/standalone/entry.h"
#include "host/standalone/lexer.h"

namespace {

// Each `where` bound adds four top-level trees to the signature.
std::string item_with(int where_bounds, int body_statements) {
  std::string item = "/// Docs.\n#[proc_macro]\npub fn m(input: TokenStream) -> TokenStream where ";
  for (int k = 0; k < where_bounds; ++k) item += "T" + std::to_string(k) + ": Copy, ";
  item += "{\n";
  for (int k = 0; k < body_statements; ++k) {
    item += "    let x" + std::to_string(k) + " = (k + " + std::to_string(k) + ") * [1, 2];\n";
  }
  item += "}\n";
  return item;
}

ravelin::TokenStream lexed(const std::string& text, ravelin::standalone::SourceMap& map) {
  return std::get<ravelin::TokenStream>(ravelin::standalone::lex(text, map));
}

// One expansion; a failed status would measure the wrong path.
void expand(benchmark::State& state, const ravelin::TokenStream& args,
            const ravelin::TokenStream& item) {
  ravelin::standalone::Expansion expansion = ravelin::standalone::expand(args, item);
  if (expansion.status != RAVELIN_STATUS_OK) state.SkipWithError(expansion.message.c_str());
  benchmark::DoNotOptimize(expansion);
}

// Only the top level crosses, so the time must not grow with the body.
void expand_by_body_size(benchmark::State& state) {
  ravelin::standalone::SourceMap map;
  const ravelin::TokenStream args = lexed("assert_unwind_safe, proc_macro_hack", map);
  const ravelin::TokenStream item = lexed(item_with(4, static_cast<int>(state.range(0))), map);
  for (auto _ : state) expand(state, args, item);
  state.counters["body_statements"] = static_cast<double>(state.range(0));
}
BENCHMARK(expand_by_body_size)->Arg(1)->Arg(100)->Arg(10000);

void expand_by_signature_length(benchmark::State& state) {
  ravelin::standalone::SourceMap map;
  const ravelin::TokenStream item = lexed(item_with(static_cast<int>(state.range(0)), 10), map);
  const ravelin::TokenStream args;
  for (auto _ : state) expand(state, args, item);
  state.counters["top_level_trees"] = static_cast<double>(item.size());
}
BENCHMARK(expand_by_signature_length)->Arg(1)->Arg(100)->Arg(1000);

// The failure path returns the item as received after one compile_error!.
void expand_failure(benchmark::State& state) {
  ravelin::standalone::SourceMap map;
  const ravelin::TokenStream args = lexed("foo", map);
  const ravelin::TokenStream item = lexed(item_with(4, 1000), map);
  for (auto _ : state) expand(state, args, item);
}
BENCHMARK(expand_failure);

}  // namespace

BENCHMARK_MAIN();
