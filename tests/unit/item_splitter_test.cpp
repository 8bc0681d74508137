// The item splitter: attributes at the front, the signature, the body as the last tree,
// invisible groups seen through.
#include "src/parse/item_splitter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

namespace ravelin {
namespace {

using testing::print;
using testing::print_trees;
using testing::SourceFixture;

// Runs Rust items, written as source text, through `parse_input` and compares the attributes,
// signature and body that come back with printed text, or the error with its message and span. Two
// tables carry most of the checks: one of items that split, one of items that are refused. Their
// items are lexed with `lex_invisible`, so `$(...)` in a row becomes an invisible group before the
// splitter sees it. The tests after the tables build streams by hand, call `parse_next_attr` and
// `parse_signature` directly on a cursor, or compare origins, which printed text does not show.
struct SplitCase {
  const char* name;
  const char* item;
  // Each attribute's path, or "-" when it has none.
  std::vector<std::string> paths;
  // The printer's spacing, not the source's: `fn f()` in the item is expected back as `fn f ()`.
  const char* signature;
  // Printed with its braces, since the body is the whole brace group and not just the trees inside
  // it.
  const char* body;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails;
// without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const SplitCase& row) { return out << row.name; }

class SplitsItem : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitsItem, IntoAttributesSignatureAndBody) {
  SourceFixture fixture;
  Result<SplitItem> split = parse_input(fixture.lex_invisible(GetParam().item));
  // Must stop the test here, because the checks below read `value()`. The message operand is
  // evaluated only on failure, so `error()` is not called on a successful split.
  ASSERT_TRUE(split.ok()) << split.error().message();

  std::vector<std::string> paths;
  for (const Attribute& attr : split.value().attrs) {
    paths.push_back(attr.path() ? std_string(attr.path()->text()) : "-");
  }
  EXPECT_EQ(paths, GetParam().paths);
  EXPECT_EQ(print_trees(split.value().signature), GetParam().signature);
  // The delimiter is checked apart from the text, so an invisible group wrapped around the braces
  // would not pass for the body.
  EXPECT_TRUE(split.value().body.is_group(Delimiter::Brace));
  EXPECT_EQ(print_trees(std::vector<TokenTree>{split.value().body}), GetParam().body);
}

// The body is the last tree, once invisible groups around it are opened, and what stands between
// the attributes and it is signature. So `fn f() {} fn g() {}` gives the signature `fn f () {} fn
// g ()` and the body `{}`, and a brace group in a type or where clause stays in the signature. A
// path is the first identifier in the brackets, looked for through invisible groups: `#[$() $(x)]`
// skips the empty group and yields `x`, while `#[::a]` starts with a punct and yields none.
INSTANTIATE_TEST_SUITE_P(
    ItemSplitter, SplitsItem,
    ::testing::Values(
        SplitCase{"ProcMacroFunction",
                  "#[inline] #[proc_macro] pub fn m(input: TokenStream) -> TokenStream { BODY }",
                  {"inline", "proc_macro"},
                  "pub fn m (input : TokenStream) -> TokenStream",
                  "{ BODY }"},
        SplitCase{"NoAttributes", "fn f() {}", {}, "fn f ()", "{}"},
        SplitCase{"StructWithFields", "struct S { x: u8 }", {}, "struct S", "{ x : u8 }"},
        SplitCase{"ImplBlock", "impl S { fn g() {} }", {}, "impl S", "{ fn g () {} }"},
        SplitCase{"WhereClauseIsSignature",
                  "fn f<T>(t: T) where T: Copy { BODY }",
                  {},
                  "fn f < T > (t : T) where T : Copy",
                  "{ BODY }"},
        SplitCase{"BraceGroupInReturnTypeIsSignature",
                  "fn f() -> Foo<{ N }> { BODY }",
                  {},
                  "fn f () -> Foo < { N } >",
                  "{ BODY }"},
        SplitCase{"BraceGroupInWhereClauseIsSignature",
                  "fn f<const N: usize>() where [(); { N }]: Sized { BODY }",
                  {},
                  "fn f < const N : usize > () where [() ; { N }] : Sized",
                  "{ BODY }"},
        SplitCase{"InvisibleBody", "fn f() $({ BODY })", {}, "fn f ()", "{ BODY }"},
        SplitCase{"NestedInvisibleBody", "fn f() $($({ BODY }))", {}, "fn f ()", "{ BODY }"},
        SplitCase{"InvisibleSignatureTreesKept",
                  "fn f() -> $(T) { BODY }",
                  {},
                  "fn f () -> T",
                  "{ BODY }"},
        SplitCase{"InvisiblePath", "#[$(proc_macro)] fn f() {}", {"proc_macro"}, "fn f ()", "{}"},
        SplitCase{"InvisiblePathWithArguments",
                  "#[$(proc_macro_derive(Name))] fn f() {}",
                  {"proc_macro_derive"},
                  "fn f ()",
                  "{}"},
        SplitCase{"NestedInvisiblePath", "#[$($(inline))] fn f() {}", {"inline"}, "fn f ()", "{}"},
        SplitCase{"PathBehindEmptyInvisibleGroup", "#[$() $(x)] fn f() {}", {"x"}, "fn f ()", "{}"},
        SplitCase{"InvisibleLiteralHasNoPath", "#[$(\"x\")] fn f() {}", {"-"}, "fn f ()", "{}"},
        SplitCase{"NestedBraceGroupDoesNotEndSignature",
                  "fn f(a: [u8; { N }]) { BODY }",
                  {},
                  "fn f (a : [u8 ; { N }])",
                  "{ BODY }"},
        SplitCase{"AttributesOnlyAtTheFront", "pub #[x] fn f() {}", {}, "pub #[x] fn f ()", "{}"},
        SplitCase{"PathIsFirstIdentifier", "#[a::b] fn f() {}", {"a"}, "fn f ()", "{}"},
        SplitCase{"LeadingColonsHaveNoPath", "#[::a] fn f() {}", {"-"}, "fn f ()", "{}"},
        SplitCase{"EmptyBracketsHaveNoPath", "#[] fn f() {}", {"-"}, "fn f ()", "{}"},
        SplitCase{"LiteralHasNoPath", "#[\"x\"] fn f() {}", {"-"}, "fn f ()", "{}"},
        SplitCase{"RawIdentifierKeepsPrefix",
                  "#[r#proc_macro] fn f() {}",
                  {"r#proc_macro"},
                  "fn f ()",
                  "{}"},
        SplitCase{"NestedAttributeNotSeen",
                  "#[cfg_attr(x, proc_macro)] fn f() {}",
                  {"cfg_attr"},
                  "fn f ()",
                  "{}"},
        SplitCase{"DocCommentIsAttribute",
                  "/// Docs.\n#[proc_macro]\nfn f() {}",
                  {"doc", "proc_macro"},
                  "fn f ()",
                  "{}"},
        SplitCase{"OnlyTheLastBraceGroupIsTheBody",
                  "fn f() {} fn g() {}",
                  {},
                  "fn f () {} fn g ()",
                  "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
  const char* name;
  const char* item;
  const char* message;
  // In the form `SourceFixture::span` returns: `call_site`, or start and end as line:column with
  // the end one past the last character.
  const char* span;
};

std::ostream& operator<<(std::ostream& out, const FailCase& row) { return out << row.name; }

class RejectsItem : public ::testing::TestWithParam<FailCase> {};

TEST_P(RejectsItem, WithMessageAndSpan) {
  SourceFixture fixture;
  Result<SplitItem> split = parse_input(fixture.lex_invisible(GetParam().item));
  // Guards the reads of `error()` below, which need a failed result.
  ASSERT_FALSE(split.ok());
  EXPECT_EQ(split.error().message(), GetParam().message);
  EXPECT_EQ(fixture.span(split.error().span()), GetParam().span);
}

// Shared by the rows in which the item, after its attributes, does not end in a brace group. They
// expect it at `call_site`, not at a tree of the item.
constexpr const char* kOnlyFunctions = "`#[ravelin]` can be applied only to functions";

// A `#` at the front commits the splitter to an attribute, so anything but brackets after it is an
// error at that next tree: in `#[a] # fn f() {}` the span is that of `fn`, 1:8-1:10. With no tree
// left to point at, `#[a] #` falls back to `call_site`. The last row has both faults, a bad
// attribute and no body, and fixes the order: attributes are read first, so their error is the one
// reported.
INSTANTIATE_TEST_SUITE_P(
    ItemSplitter, RejectsItem,
    ::testing::Values(
        FailCase{"FunctionWithoutBody", "fn f();", kOnlyFunctions, "call_site"},
        FailCase{"UnitStruct", "struct S;", kOnlyFunctions, "call_site"},
        FailCase{"TupleStruct", "struct S(u8);", kOnlyFunctions, "call_site"},
        FailCase{"Const", "const C: u8 = 1;", kOnlyFunctions, "call_site"},
        FailCase{"EmptyItem", "", kOnlyFunctions, "call_site"},
        FailCase{"BraceGroupInConstType", "pub const C: Foo<{ 1 }> = Foo;", kOnlyFunctions,
                 "call_site"},
        FailCase{"TreeAfterTheBody", "fn f() { x } y", kOnlyFunctions, "call_site"},
        FailCase{"InvisibleNonBrace", "fn f() $(x)", kOnlyFunctions, "call_site"},
        FailCase{"InvisibleWithTwoTrees", "fn f() $({ a } { b })", kOnlyFunctions, "call_site"},
        FailCase{"EmptyInvisible", "fn f() $()", kOnlyFunctions, "call_site"},
        FailCase{"OnlyAttributes", "#[a] #[b]", kOnlyFunctions, "call_site"},
        FailCase{"InnerAttribute", "#![x] fn f() {}", "expected `[`", "1:2-1:3"},
        FailCase{"PoundThenParentheses", "#(x) fn f() {}", "expected `[`", "1:2-1:5"},
        FailCase{"PoundThenBraces", "#{ x } fn f() {}", "expected `[`", "1:2-1:7"},
        FailCase{"PoundThenIdentifier", "#[a] # fn f() {}", "expected `[`", "1:8-1:10"},
        FailCase{"PoundAtTheEnd", "#[a] #", "expected `[`", "call_site"},
        FailCase{"MalformedAttributeBeforeMissingBody", "#(x) struct S;", "expected `[`",
                 "1:2-1:5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Invisible groups are seen through inside an attribute's brackets and around the body, but not
// between `#` and its brackets.
TEST(ItemSplitter, PoundThenInvisibleGroupIsRejectedAtTheGroup) {
  SourceFixture fixture;
  const TokenStream parts = fixture.lex("# (x) fn f() {}");
  TokenStream item;
  item.push(parts[0]);
  const Group& parens = *parts[1].group();
  // Keeps the parentheses' contents, span and origin and changes the delimiter alone, so the
  // expected span is still that of `(x)`: columns 3 to 6 of the text.
  item.push(Group::received(Delimiter::None, parens.stream(), parens.span(), parens.origin()));
  for (std::size_t index = 2; index < parts.size(); ++index) item.push(parts[index]);

  Result<SplitItem> split = parse_input(item);
  ASSERT_FALSE(split.ok());
  EXPECT_EQ(split.error().message(), "expected `[`");
  EXPECT_EQ(fixture.span(split.error().span()), "1:3-1:6");
}

// `path_is_ident` compares the whole text, with case and the `r#` prefix: `r#doc` is not `doc`,
// and `proc_macro` does not match the longer `proc_macro_derive`. Arguments such as `Name` play no
// part.
TEST(ItemSplitter, PathComparisonIsExact) {
  SourceFixture fixture;
  Result<SplitItem> split =
      parse_input(fixture.lex("#[r#doc] #[proc_macro_derive(Name, attributes(x))] #[] fn f() {}"));
  ASSERT_TRUE(split.ok());
  const List<Attribute>& attrs = split.value().attrs;
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_TRUE(attrs[0].path_is_ident("r#doc"));
  EXPECT_FALSE(attrs[0].path_is_ident("doc"));
  EXPECT_TRUE(attrs[1].path_is_ident("proc_macro_derive"));
  EXPECT_FALSE(attrs[1].path_is_ident("Name"));
  EXPECT_FALSE(attrs[1].path_is_ident("proc_macro"));
  EXPECT_FALSE(attrs[1].path_is_ident("Proc_Macro_Derive"));
  // `#[]` has no path at all, and asking must answer false instead of failing.
  EXPECT_FALSE(attrs[2].path_is_ident(""));
}

// A successful result without a value means that no attribute starts here, which differs from the
// error for a malformed one. The cursor has to stay on `pub`, since the signature begins with that
// tree.
TEST(ItemSplitter, NextAttrConsumesNothingAtANonPound) {
  SourceFixture fixture;
  TreeCursor cursor(fixture.lex("pub fn f() {}"));
  NextAttr next = parse_next_attr(cursor);
  ASSERT_TRUE(next.ok());
  EXPECT_FALSE(next.value().has_value());
  ASSERT_NE(cursor.peek(), nullptr);
  EXPECT_EQ(cursor.peek()->ident()->text(), "pub");
}

// `parse_signature` takes everything up to the last tree, whatever that tree is, and does not
// judge it. Here it even takes `{ x }` and leaves `y`; that `y` is no body is decided in
// `parse_input`, as the `TreeAfterTheBody` row shows.
TEST(ItemSplitter, SignatureStopsBeforeTheLastTreeWithoutTakingIt) {
  SourceFixture fixture;
  TreeCursor cursor(fixture.lex("fn f() { x } y"));
  EXPECT_EQ(print_trees(parse_signature(cursor)), "fn f () { x }");
  ASSERT_NE(cursor.peek(), nullptr);
  EXPECT_EQ(cursor.peek()->ident()->text(), "y");
}

TEST(ItemSplitter, InvisibleBodyIsTheReceivedBraceGroupInside) {
  SourceFixture fixture;
  const TokenStream item = fixture.lex_invisible("fn f() $({ x })");
  Result<SplitItem> split = parse_input(item);
  ASSERT_TRUE(split.ok());
  // Tree 3 follows `fn`, `f` and `()`: it is the invisible group, and its first tree is the brace
  // group expected as the body.
  const TokenTree inner = item[3].group()->stream()[0];
  EXPECT_EQ(fixture.describe(split.value().body), "Group Brace 1:10-1:15\n  Ident x 1:12-1:13\n");
  // The description has no origin in it, so this separate check shows that the body is the
  // received tree and not a new group with equal contents.
  EXPECT_EQ(split.value().body.origin(), inner.origin());
}

// Splitting must lose, reorder or rebuild nothing. The doc comment counts as an attribute of two
// trees, `#` and a bracket group, and `Ts<{ 0 }>` puts a brace group in the signature ahead of the
// real body.
TEST(ItemSplitter, EmittingThePartsReproducesTheItem) {
  SourceFixture fixture;
  const TokenStream item = fixture.lex(
      "/// Docs.\n#[proc_macro_attribute]\npub fn m(a: TokenStream, b: TokenStream)\n"
      "    -> Ts<{ 0 }> where T: Copy { body() }");
  Result<SplitItem> split = parse_input(item);
  ASSERT_TRUE(split.ok());

  TokenStream emitted;
  // Attributes, signature, body is the source order, so pushing the parts in this order has to
  // give the item back.
  for (const Attribute& attr : split.value().attrs) attr.to_tokens(emitted);
  for (const TokenTree& tree : split.value().signature) emitted.push(tree);
  emitted.push(split.value().body);

  TokenStream expected;
  for (const TokenTree& tree : item) expected.push(tree);
  EXPECT_EQ(fixture.describe(emitted), fixture.describe(expected));
  for (std::size_t index = 0; index < emitted.size(); ++index) {
    // Spans and text were compared through the descriptions; origins are not part of those and are
    // compared tree by tree.
    EXPECT_EQ(emitted[index].origin(), expected[index].origin()) << "tree " << index;
  }
}

}  // namespace
}  // namespace ravelin
