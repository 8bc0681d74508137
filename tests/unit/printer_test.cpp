// The standalone printer: source text that lexes back to the same trees, and the description
// format.
#include "host/standalone/printer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "fixture.h"
#include "host/standalone/lexer.h"
#include "host/standalone/source_map.h"

namespace ravelin::standalone {
namespace {

using ravelin::testing::lex_or_fail;

// The description without spans: what must survive a round trip.
std::string shape(const TokenStream& stream, const SourceMap& map) {
  // The printer changes spacing, so columns in the printed text differ from those in the input.
  // Dropping spans leaves kinds, texts, spacings and nesting to compare.
  return ravelin::testing::without_spans(describe(stream, map));
}

// One row of the table: `input` is lexed, and `printed` is the exact text expected back, spaces
// included. `name` becomes part of the test's name, so it must be unique in the table and hold no
// spaces or punctuation.
struct PrintCase {
  const char* name;
  const char* input;
  const char* printed;
};

// GoogleTest shows a parameter through this operator when a test fails; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const PrintCase& row) { return out << row.name; }

class Prints : public ::testing::TestWithParam<PrintCase> {};

// Each row is checked three ways: the printed text is exact, printing its relexed form changes
// nothing, and the relexed trees match the first ones in shape. The second lexing gets its own
// map, so each stream is described against the source it came from.
TEST_P(Prints, AndRoundTrips) {
  SourceMap map;
  const TokenStream stream = lex_or_fail(GetParam().input, map);
  const std::string printed = print(stream);
  EXPECT_EQ(printed, GetParam().printed);

  SourceMap again;
  const TokenStream relexed = lex_or_fail(printed, again);
  // The printer's output is a fixed point. `a+ b` becomes `a + b`, and that text must print as `a
  // + b` again.
  EXPECT_EQ(print(relexed), printed);
  // Same kinds, texts, spacings and delimiters, at every depth.
  EXPECT_EQ(shape(relexed, again), shape(stream, map));
}

// A space follows a tree unless it is a Joint punct or a `#` directly before a bracket group:
// `#[x]` stays glued while `#(x)` becomes `# (x)`. In `a::b` the first colon is Joint and the
// second Alone, which gives `a :: b`. Braces are padded inside when they hold something;
// parentheses and brackets are not. An inner doc comment yields an Alone `#`, hence `# ! [`,
// whereas a written `#![` keeps its Joint `#` and prints `#! [`. The shebang row's output starts
// with `#!`, and relexing must still give two puncts.
INSTANTIATE_TEST_SUITE_P(
    Printer, Prints,
    ::testing::Values(
        PrintCase{"Empty", "", ""},
        PrintCase{"ProcMacro", "#[proc_macro] pub fn m(input: TokenStream) -> TokenStream { x }",
                  "#[proc_macro] pub fn m (input : TokenStream) -> TokenStream { x }"},
        PrintCase{"JointPunctsStayTogether", "a::b += c->d", "a :: b += c -> d"},
        PrintCase{"AlonePunctsApart", "a+ b", "a + b"},
        PrintCase{"Lifetimes", "fn f<'a>(x: &'a str) -> &'static str",
                  "fn f < 'a > (x : & 'a str) -> & 'static str"},
        PrintCase{"EmptyGroups", "f() [] {}", "f () [] {}"},
        PrintCase{"Nested", "{{a}[(b)]}", "{ { a } [(b)] }"},
        PrintCase{"InnerAttribute", "#![allow(x)]", "#! [allow (x)]"},
        PrintCase{"PoundBeforeOtherGroups", "#(x) #{}", "# (x) # {}"},
        PrintCase{"PoundBangFirstIsNoShebang", "\n#!x", "#! x"},
        PrintCase{"DocComment", "/// a \"b\"\nfn f() {}", "#[doc = \" a \\\"b\\\"\"] fn f () {}"},
        PrintCase{"InnerDocComment", "//! a", "# ! [doc = \" a\"]"},
        PrintCase{"Literals", "1u8 1.0 1. \"s\"x r#\"r\"# b'b' 'c' br\"c\"",
                  "1u8 1.0 1. \"s\"x r#\"r\"# b'b' 'c' br\"c\""},
        PrintCase{"RangeOnLiterals", "1..2", "1 .. 2"}, PrintCase{"FieldOnLiteral", "1.x", "1 . x"},
        PrintCase{"MultiLineLiteralKeptAsIs", "\"a\nb\"", "\"a\nb\""},
        PrintCase{"CommentsDropped", "a /* b */ c // d\ne", "a c e"},
        PrintCase{"StarThenSlash", "a*/b", "a */ b"},
        PrintCase{"RawIdentifier", "r#fn r#x", "r#fn r#x"}),
    [](const auto& info) { return std::string(info.param.name); });

// These trees come from code, so spacing is what the constructors were given. The Alone `:` puts
// the space before `f`, and the Alone `|` puts the one before `{}`. `Literal::string` takes the
// plain value and escapes it: a"b becomes "a\"b".
TEST(Printer, PrintsMadeTrees) {
  TokenStream inner;
  inner.push(Punct('|', Spacing::Joint));
  inner.push(Punct('|', Spacing::Alone));
  inner.push(Group(Delimiter::Brace, TokenStream()));
  TokenStream stream;
  stream.push(Punct(':', Spacing::Joint));
  stream.push(Punct(':', Spacing::Alone));
  stream.push(Ident("f", Span::call_site()));
  stream.push(Group(Delimiter::Parenthesis, inner));
  stream.push(Literal::string("a\"b"));
  EXPECT_EQ(print(stream), ":: f (|| {}) \"a\\\"b\"");
}

// An invisible group leaves no mark in the text, so relexing `x a + y` would give four flat trees
// instead of three. That is why such groups are tested here and not as rows of the round-trip
// table.
TEST(Printer, InvisibleGroupPrintsAsItsContents) {
  TokenStream contents;
  contents.push(Ident("a", Span::call_site()));
  contents.push(Punct('+', Spacing::Alone));
  TokenStream stream;
  stream.push(Ident("x", Span::call_site()));
  stream.push(Group(Delimiter::None, contents));
  stream.push(Ident("y", Span::call_site()));
  EXPECT_EQ(print(stream), "x a + y");
}

// The empty group sits between two identifiers that need one space. Spacing it like an ordinary
// tree would give two.
TEST(Printer, EmptyInvisibleGroupPrintsNothingAndNoSpace) {
  TokenStream stream;
  stream.push(Ident("x", Span::call_site()));
  stream.push(Group(Delimiter::None, TokenStream()));
  stream.push(Ident("y", Span::call_site()));
  EXPECT_EQ(print(stream), "x y");

  TokenStream braces;
  // Index 1 is the invisible group, whose empty stream is reused as the contents of the first
  // braces. The second braces hold one tree that prints as nothing. Both must come out as `{}`, so
  // padding depends on whether text is printed inside, not on the number of trees.
  braces.push(Group(Delimiter::Brace, stream.operator[](1).group()->stream()));
  TokenStream only_invisible;
  only_invisible.push(Group(Delimiter::None, TokenStream()));
  braces.push(Group(Delimiter::Brace, only_invisible));
  EXPECT_EQ(print(braces), "{} {}");
}

// Gluing looks through invisible groups in both directions. The Joint `+` meets the `=` inside the
// first group, giving `+=`; that `=` is Alone, so a space follows it even though its group has
// ended. The `#` then finds a bracket group inside the second one and stays attached, giving
// `#[]`.
TEST(Printer, JointPunctGluesAcrossAnInvisibleGroup) {
  TokenStream contents;
  contents.push(Punct('=', Spacing::Alone));
  TokenStream stream;
  stream.push(Punct('+', Spacing::Joint));
  stream.push(Group(Delimiter::None, contents));
  stream.push(Punct('#', Spacing::Alone));
  TokenStream bracket_inside;
  bracket_inside.push(Group(Delimiter::Bracket, TokenStream()));
  stream.push(Group(Delimiter::None, bracket_inside));
  EXPECT_EQ(print(stream), "+= #[]");
}

// Positions are line:column from 1, with the end just past the last character: `[` is at column 4
// and `]` at 15, so the group is 1:4-1:16. The second colon is Joint because `#` follows it, while
// `#` is Alone before a bracket. A lifetime becomes a Joint quote and an identifier, and both
// carry the span of the whole `'a`.
TEST(Describe, FormatsEachKind) {
  SourceMap map;
  const TokenStream stream = lex_or_fail("::#[proc_macro]\n    \"x\" 'a", map);
  EXPECT_EQ(describe(stream, map),
            "Punct ':' Joint 1:1-1:2\n"
            "Punct ':' Joint 1:2-1:3\n"
            "Punct '#' Alone 1:3-1:4\n"
            "Group Bracket 1:4-1:16\n"
            "  Ident proc_macro 1:5-1:15\n"
            "Literal \"x\" 2:5-2:8\n"
            "Punct ''' Joint 2:9-2:11\n"
            "Ident a 2:9-2:11\n");
}

TEST(Describe, IndentsEachLevelByTwo) {
  SourceMap map;
  EXPECT_EQ(describe(lex_or_fail("(a[b{c}])", map), map),
            "Group Parenthesis 1:1-1:10\n"
            "  Ident a 1:2-1:3\n"
            "  Group Bracket 1:3-1:9\n"
            "    Ident b 1:4-1:5\n"
            "    Group Brace 1:5-1:8\n"
            "      Ident c 1:6-1:7\n");
}

// The map has a region of its own, 3:4 to 3:9, yet created trees are described by the word
// `call_site` and not by those coordinates.
TEST(Describe, CallSiteAndInvisibleGroups) {
  TokenStream contents;
  contents.push(Literal::string("v"));
  TokenStream stream;
  stream.push(Group(Delimiter::None, contents));
  stream.push(Punct('!', Spacing::Alone));
  const SourceMap map(Region{{3, 4}, {3, 9}});
  EXPECT_EQ(describe(stream, map),
            "Group None call_site\n"
            "  Literal \"v\" call_site\n"
            "Punct '!' Alone call_site\n");
  EXPECT_EQ(describe(TokenStream(), map), "");
}

// Spans are resolved tree by tree, so one stream may mix lexed and created trees. Removing spans
// must drop both forms, the coordinates and the word.
TEST(Describe, MixesSpansFromTheMapWithTheCallSite) {
  SourceMap map;
  TokenStream stream = lex_or_fail("x", map);
  stream.push(Ident("y", Span::call_site()));
  EXPECT_EQ(describe(stream, map), "Ident x 1:1-1:2\nIdent y call_site\n");
  EXPECT_EQ(shape(stream, map), "Ident x\nIdent y\n");
}

}  // namespace
}  // namespace ravelin::standalone
