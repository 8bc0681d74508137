// The fuzz targets' oracle: the expansion as its rules say it must come out,
// worked out here apart from the core, and an exact comparison of streams.
// Every walk keeps its own stack: the tree target nests groups far deeper
// than a native stack would allow.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/standalone/std_text.h"
#include "host/token_stream.h"
#include "host/utf8.h"

namespace ravelin::fuzz {

// These texts become the expected `compile_error!` literal, which is compared as token text, so a
// change to the wording, the spacing or a line break in an expansion message has to be made here
// as well.
inline constexpr std::string_view kOnlyFunctions = "`#[ravelin]` can be applied only to functions";
inline constexpr std::string_view kExpectedBracket = "expected `[`";
inline constexpr std::string_view kExpectedIdentifier = "expected identifier";
inline constexpr std::string_view kExpectedComma = "expected `,`";
inline constexpr std::string_view kNotAMacro =
    "#[ravelin] attribute can be used only with procedural macros\n"
    "\n"
    "  = hint: if you are really sure that #[ravelin] should be applied to this exact function, "
    "use #[ravelin(allow_not_macro)]\n";

// The only message that depends on the input: the name is put in as the identifier's own text, so
// `foo` gives "unknown setting `foo`, expected one of ...".
inline std::string unknown_setting(const std::string& name) {
  return "unknown setting `" + name +
         "`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`";
}

// `stream` with each invisible group, at any depth of them, replaced by its
// contents; visible groups stay whole.
inline TokenStream without_invisible(const TokenStream& stream) {
  TokenStream flat;
  // Each level is a stream and the index of its next tree. For `a <b <> c> ,`, with `<>` as
  // invisible groups, the result is `a b c ,`; an empty invisible group leaves nothing behind.
  std::vector<std::pair<TokenStream, std::size_t>> levels;
  levels.emplace_back(stream, 0);
  while (!levels.empty()) {
    if (levels.back().second == levels.back().first.size()) {
      levels.pop_back();
      continue;
    }
    // The tree is copied and the index moved on before a level is added: growing the vector can
    // move its elements, and the outer level must resume after the group, not at it.
    const TokenTree tree = levels.back().first[levels.back().second++];
    if (tree.is_group(Delimiter::None)) {
      levels.emplace_back(tree.group()->stream(), 0);
    } else {
      flat.push(tree);
    }
  }
  return flat;
}

// The first tree of `group` that is not an invisible group, looking inside
// those; empty when there is none.
inline std::optional<TokenTree> first_visible(const Group& group) {
  // Same walk as in `without_invisible`, but it stops at the first hit. `[<> proc_macro]` gives
  // `proc_macro`, while a bracket holding nothing but empty invisible groups gives no tree.
  std::vector<std::pair<TokenStream, std::size_t>> levels;
  levels.emplace_back(group.stream(), 0);
  while (!levels.empty()) {
    if (levels.back().second == levels.back().first.size()) {
      levels.pop_back();
      continue;
    }
    const TokenTree tree = levels.back().first[levels.back().second++];
    if (!tree.is_group(Delimiter::None)) return tree;
    levels.emplace_back(tree.group()->stream(), 0);
  }
  return std::nullopt;
}

// On failure `output` is still a full stream, the item with the error behind it, so callers
// compare it the same way in both cases.
struct Expectation {
  TokenStream output;
  std::string message;  // empty when the item is rewritten
  Span error_span = Span::call_site();
};

// Appends three trees, `compile_error`, `!` and a brace group around the literal. Each created
// tree takes `span`, because the comparison checks spans on the error's trees too.
inline Expectation expected_failure(const TokenStream& item, Span span, std::string message) {
  Expectation expected{item, std::move(message), span};
  // The text is read from `expected.message`, since `message` has already been moved from.
  Literal literal = Literal::string(to_text(expected.message));
  literal.set_span(span);
  Punct bang('!', Spacing::Alone);
  bang.set_span(span);
  TokenStream inner;
  inner.push(literal);
  Group braces(Delimiter::Brace, std::move(inner));
  braces.set_span(span);
  expected.output.push(Ident("compile_error", span));
  expected.output.push(bang);
  expected.output.push(braces);
  return expected;
}

// Each segment gets its own leading `::`, so the path is absolute: {"std", "panic"} gives
// `::std::panic`. The first colon is Joint and the second Alone, which is how the pair reads as
// one `::`.
inline void push_path(TokenStream& out, std::initializer_list<const char*> segments) {
  for (const char* segment : segments) {
    out.push(Punct(':', Spacing::Joint));
    out.push(Punct(':', Spacing::Alone));
    out.push(Ident(segment, Span::call_site()));
  }
}

// What `#[ravelin(args)]` on `item` must give.
inline Expectation expected_expansion(const TokenStream& args, const TokenStream& item) {
  // Outer attributes: `#` and a bracket group each.
  std::size_t next = 0;
  // One entry per attribute, empty when the brackets hold no visible tree. They are judged only
  // after the settings, but that loop reports nothing, so the order of failures is: attributes,
  // body, settings, not a macro.
  std::vector<std::optional<TokenTree>> paths;
  while (next < item.size() && item[next].is_punct('#')) {
    if (next + 1 == item.size() || !item[next + 1].is_group(Delimiter::Bracket)) {
      // The error points at the tree found in place of the bracket. When `#` is the last tree
      // there is nothing to point at, so the call site is used.
      const Span span = next + 1 < item.size() ? item[next + 1].span() : Span::call_site();
      return expected_failure(item, span, std::string(kExpectedBracket));
    }
    paths.push_back(first_visible(*item[next + 1].group()));
    next += 2;
  }
  // This also catches an empty item, for which `item.size() - 1` below would wrap around.
  if (next == item.size())
    return expected_failure(item, Span::call_site(), std::string(kOnlyFunctions));
  // The body: the last tree, through invisible groups of exactly one tree.
  TokenTree body = item[item.size() - 1];
  // `<<{ }>>` unwraps to `{ }`, but `<a { }>` stays an invisible group and fails the brace check
  // that follows.
  while (body.is_group(Delimiter::None)) {
    const TokenStream contents = body.group()->stream();
    if (contents.size() != 1) break;
    body = contents[0];
  }
  if (!body.is_group(Delimiter::Brace)) {
    return expected_failure(item, Span::call_site(), std::string(kOnlyFunctions));
  }

  bool unwind = false, allow = false, hack = false;
  const TokenStream settings = without_invisible(args);
  // Even positions must hold a setting and odd ones a comma, hence the step of two. `a,` is
  // accepted because the loop ends at index 2, while a lone `,` fails at index 0 with "expected
  // identifier".
  for (std::size_t index = 0; index < settings.size(); index += 2) {
    const Ident* ident = settings[index].ident();
    if (ident == nullptr) {
      return expected_failure(item, settings[index].span(), std::string(kExpectedIdentifier));
    }
    if (*ident == "assert_unwind_safe") {
      unwind = true;
    } else if (*ident == "allow_not_macro") {
      allow = true;
    } else if (*ident == "proc_macro_hack") {
      hack = true;
    } else {
      return expected_failure(item, ident->span(), unknown_setting(std_string(ident->text())));
    }
    // Checked after the name, so `foo bar` reports the unknown setting `foo` and not the absent
    // comma. A last setting needs no comma.
    if (index + 1 < settings.size() && !settings[index + 1].is_punct(',')) {
      return expected_failure(item, settings[index + 1].span(), std::string(kExpectedComma));
    }
  }
  bool proc_macro = false;
  for (const std::optional<TokenTree>& path : paths) {
    // Only the first visible tree counts: `#[proc_macro_derive(Name)]` matches, but
    // `#[::proc_macro]` begins with a punct and is passed over.
    const Ident* ident = path ? path->ident() : nullptr;
    if (ident == nullptr) continue;
    if (*ident == "proc_macro" || *ident == "proc_macro_derive" ||
        *ident == "proc_macro_attribute") {
      proc_macro = true;
    }
    // The attribute has the same effect as the setting of that name. It satisfies the check below
    // but leaves `proc_macro` false, so it does not bring in `AssertUnwindSafe` by itself.
    if (*ident == "proc_macro_hack") hack = true;
  }
  if (!proc_macro && !allow && !hack) {
    return expected_failure(item, Span::call_site(), std::string(kNotAMacro));
  }

  Expectation expected;
  // Everything before the last tree is passed on as received, origins included. The last tree is
  // replaced by the new brace group built below.
  for (std::size_t index = 0; index + 1 < item.size(); ++index) expected.output.push(item[index]);
  TokenStream contents;
  // Leading inner attributes move in front of the call.
  const TokenStream block = body.group()->stream();
  std::size_t moved = 0;
  // An attribute is moved only when its three trees are present, so in `{ #![a] #![b] x }` the
  // count ends at 6, and a trailing `#!` without brackets stays in the body.
  while (moved + 2 < block.size() && block[moved].is_punct('#') && block[moved + 1].is_punct('!') &&
         block[moved + 2].is_group(Delimiter::Bracket)) {
    moved += 3;
  }
  for (std::size_t index = 0; index < moved; ++index) contents.push(block[index]);
  // With nothing to move, the received body goes into the closure untouched and keeps its origin,
  // which the comparison checks.
  TokenTree closure_body = body;
  if (moved > 0) {
    TokenStream rest;
    bool rest_has_invisible_group = false;
    for (std::size_t index = moved; index < block.size(); ++index) {
      // Only the block's direct trees are looked at; an invisible group deeper down sits inside a
      // received tree that is passed on whole.
      rest_has_invisible_group |= block[index].is_group(Delimiter::None);
      rest.push(block[index]);
    }
    if (rest_has_invisible_group) {
      // Kept whole inside a new block, so that the invisible group survives.
      TokenStream whole;
      // The body still holds its leading attributes here, so in this case they appear both in
      // front of the call and inside the closure.
      whole.push(body);
      closure_body = Group(Delimiter::Brace, std::move(whole));
    } else {
      Group rebuilt(Delimiter::Brace, std::move(rest));
      // A rebuilt group is a new tree without the body's origin, but it keeps the body's span.
      rebuilt.set_span(body.span());
      closure_body = rebuilt;
    }
  }
  TokenStream closure;
  closure.push(Punct('|', Spacing::Joint));
  closure.push(Punct('|', Spacing::Alone));
  closure.push(closure_body);
  TokenStream call_args;
  // For `#[proc_macro] fn m() { b }` without settings the new body is `{
  // ::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| { b }), false) }`. Without
  // `proc_macro` or `unwind` the closure is passed bare.
  if (proc_macro || unwind) {
    push_path(call_args, {"std", "panic", "AssertUnwindSafe"});
    call_args.push(Group(Delimiter::Parenthesis, std::move(closure)));
  } else {
    call_args = std::move(closure);
  }
  call_args.push(Punct(',', Spacing::Alone));
  // `true` and `false` are identifiers in a token stream, not literals, and the comparison would
  // tell the two kinds apart.
  call_args.push(Ident(hack ? "true" : "false", Span::call_site()));
  push_path(contents, {"ravelin2", "entry_point"});
  contents.push(Group(Delimiter::Parenthesis, std::move(call_args)));
  expected.output.push(Group(Delimiter::Brace, std::move(contents)));
  return expected;
}

// How two streams are compared.
struct Comparison {
  // Spans and origins count.
  bool spans = true;
  // Received groups (those with an origin) are compared inside too; without
  // this, one received tree is as good as another with the same origin.
  bool received_contents = true;
};

inline std::string tree_summary(const TokenTree& tree) {
  std::string out;
  if (const Group* group = tree.group()) {
    // Indexed by the delimiter's numeric value, so the names must stay in the order of the
    // `Delimiter` enumerators.
    static const char* const kNames[] = {"()", "{}", "[]", "None"};
    out = std::string("group ") + kNames[static_cast<int>(group->delimiter())];
  } else if (const Ident* ident = tree.ident()) {
    out = "ident " + std_string(ident->text());
  } else if (const Punct* punct = tree.punct()) {
    out = "punct ";
    detail::append_utf8(out, punct->as_char());
    out += punct->spacing() == Spacing::Joint ? " joint" : " alone";
  } else if (const Literal* literal = tree.literal()) {
    out = "literal " + std_string(literal->text());
  }
  return out + " @" + std::to_string(tree.span().handle()) + " origin " +
         std::to_string(tree.origin());
}

// Where `actual` first differs from `expected`, or empty when it does not.
inline std::string first_difference(const TokenStream& expected, const TokenStream& actual,
                                    Comparison comparison) {
  struct Level {
    TokenStream expected, actual;
    std::size_t next;
    std::string path;
  };
  std::vector<Level> levels;
  levels.push_back({expected, actual, 0, ""});
  while (!levels.empty()) {
    Level& level = levels.back();
    // The path gives the index at each depth: `/3/0` is the first tree inside the fourth top-level
    // tree.
    const std::string where = level.path + "/" + std::to_string(level.next);
    // Lengths are compared only when one side runs out, so a differing tree before that point is
    // reported first. With 3 trees expected and 5 given, the report is `/3: 5 trees where 3
    // belong`.
    if (level.next == level.expected.size() || level.next == level.actual.size()) {
      if (level.expected.size() != level.actual.size()) {
        return where + ": " + std::to_string(level.actual.size()) + " trees where " +
               std::to_string(level.expected.size()) + " belong";
      }
      levels.pop_back();
      continue;
    }
    const TokenTree& want = level.expected[level.next];
    const TokenTree& got = level.actual[level.next];
    ++level.next;
    // Kinds are compared first because the branches below dereference `got` as the same kind as
    // `want`.
    bool same = want.kind() == got.kind();
    if (same && comparison.spans) {
      same = want.span() == got.span() && want.origin() == got.origin();
    }
    if (same) {
      if (const Group* group = want.group()) {
        same = group->delimiter() == got.group()->delimiter();
      } else if (const Ident* ident = want.ident()) {
        same = ident->text() == got.ident()->text();
      } else if (const Punct* punct = want.punct()) {
        same = punct->as_char() == got.punct()->as_char() &&
               punct->spacing() == got.punct()->spacing();
      } else {
        same = want.literal()->text() == got.literal()->text();
      }
    }
    if (!same)
      return where + ": " + tree_summary(got) + " where " + tree_summary(want) + " belongs";
    // A received group can be skipped only because its origin has just been found equal. When
    // spans and origins are not compared, nothing vouches for the contents, so they are walked
    // whatever `received_contents` says.
    const bool look_inside =
        comparison.received_contents || want.origin() == kNoOrigin || !comparison.spans;
    if (want.group() != nullptr && look_inside) {
      // Both streams are taken before the push, which may move the levels and leave `level`,
      // `want` and `got` dangling; none of them is used after it.
      TokenStream want_inside = want.group()->stream();
      TokenStream got_inside = got.group()->stream();
      levels.push_back({std::move(want_inside), std::move(got_inside), 0, where});
    }
  }
  return std::string();
}

// How deep groups nest in `stream`: 0 for no group.
inline std::size_t nesting_depth(const TokenStream& stream) {
  std::size_t deepest = 0;
  std::vector<std::pair<TokenStream, std::size_t>> levels;
  levels.emplace_back(stream, 0);
  while (!levels.empty()) {
    if (levels.back().second == levels.back().first.size()) {
      levels.pop_back();
      continue;
    }
    const TokenTree tree = levels.back().first[levels.back().second++];
    if (const Group* group = tree.group()) {
      levels.emplace_back(group->stream(), 0);
      // Measured right after the push, less one for the stream itself, so an empty group counts as
      // a level too: `([])` gives 2. Invisible groups count like the others.
      if (levels.size() - 1 > deepest) deepest = levels.size() - 1;
    }
  }
  return deepest;
}

}  // namespace ravelin::fuzz
