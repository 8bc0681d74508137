// The standalone lexer: tokens, spacing, literals, doc comments, spans and errors, as rustc gives
// them.
#include "host/standalone/lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fixture.h"
#include "host/standalone/printer.h"
#include "host/standalone/source_map.h"

namespace ravelin::standalone {
namespace {

// Lexes short texts and compares the trees, their spacing and their spans, or the error and its
// position, with written-out expectations. In each test the text and a `SourceMap` go into `lex`,
// which returns either a `TokenStream` or a `LexError`; the same map must then go to `describe`,
// because spans are resolved through it. Tables cover single rules of the language. The tests at
// the end use nested, truncated and random input, where no exact result is written down, and check
// properties instead: errors lie inside the text, and printed output lexes again to the same
// output.
std::string position_text(Position position) {
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

// The description of what `text` lexes to, or `error: MESSAGE at L:C`.
std::string lexed(std::string_view text) {
  // Made anew for each call, so positions start at 1:1 for each text.
  SourceMap map;
  auto result = lex(text, map);
  // Turning an error into text lets one string comparison cover both outcomes: a row that expected
  // trees then shows the lexer's message in the failure.
  if (const auto* error = std::get_if<LexError>(&result)) {
    return "error: " + error->message + " at " + position_text(error->position);
  }
  return describe(std::get<TokenStream>(result), map);
}

struct DescribeCase {
  const char* name;
  // A `std::string` and not a pointer, because a row's text may contain a NUL, which would end a C
  // string early.
  std::string input;
  // One line for each tree, ending in a newline: kind, text or delimiter, spacing for a punct,
  // then the span. A group's contents follow it, indented two spaces more. Lines and columns count
  // from 1 and the end is exclusive, so `_` at the start is 1:1-1:2.
  std::string description;
};

// Lets GoogleTest name the row in a failure instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const DescribeCase& row) { return out << row.name; }

// Forms the last part of the test's name. GoogleTest accepts only letters, digits and underscores
// there and needs each name to be unique within its instantiation, which new rows must respect.
std::string case_name(const ::testing::TestParamInfo<DescribeCase>& info) {
  return info.param.name;
}

// Shared by the four tables of descriptions below; each instantiation adds its own prefix to the
// test names.
class Lexes : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(Lexes, ToExactTrees) { EXPECT_EQ(lexed(GetParam().input), GetParam().description); }

INSTANTIATE_TEST_SUITE_P(
    Tokens, Lexes,
    ::testing::Values(
        DescribeCase{"Empty", "", ""},
        DescribeCase{"OnlyWhitespaceAndComments", " \t\n// line\n/* block /* nested */ */\r\n", ""},
        DescribeCase{"Identifier", "proc_macro", "Ident proc_macro 1:1-1:11\n"},
        DescribeCase{"LoneUnderscore", "_", "Ident _ 1:1-1:2\n"},
        DescribeCase{"UnderscorePrefixed", "_x1", "Ident _x1 1:1-1:4\n"},
        DescribeCase{"Keywords", "fn true", "Ident fn 1:1-1:3\nIdent true 1:4-1:8\n"},
        DescribeCase{"UnicodeIdentifier", "größe δ", "Ident größe 1:1-1:6\nIdent δ 1:7-1:8\n"},
        DescribeCase{"BeyondAsciiIsIdentifierText", "x€ 😀1",
                     "Ident x€ 1:1-1:3\nIdent 😀1 1:4-1:6\n"},
        DescribeCase{"RawIdentifier", "r#match", "Ident r#match 1:1-1:8\n"},
        DescribeCase{"RawIdentifierThenPunct", "r#a#",
                     "Ident r#a 1:1-1:4\nPunct '#' Alone 1:4-1:5\n"},
        DescribeCase{"PrefixLettersAloneAreIdentifiers", "r b c br cr",
                     "Ident r 1:1-1:2\nIdent b 1:3-1:4\nIdent c 1:5-1:6\nIdent br 1:7-1:9\n"
                     "Ident cr 1:10-1:12\n"},
        DescribeCase{"Lifetime", "'a", "Punct ''' Joint 1:1-1:3\nIdent a 1:1-1:3\n"},
        DescribeCase{"StaticAndAnonymousLifetimes", "'static '_",
                     "Punct ''' Joint 1:1-1:8\nIdent static 1:1-1:8\n"
                     "Punct ''' Joint 1:9-1:11\nIdent _ 1:9-1:11\n"},
        DescribeCase{"NonAsciiLifetime", "'größe",
                     "Punct ''' Joint 1:1-1:7\nIdent größe 1:1-1:7\n"},
        DescribeCase{"LifetimeInGenerics", "<'a>",
                     "Punct '<' Alone 1:1-1:2\nPunct ''' Joint 1:2-1:4\nIdent a 1:2-1:4\n"
                     "Punct '>' Alone 1:4-1:5\n"},
        DescribeCase{"EveryPunct", "= < > ! ~ + - * / % ^ & | @ . , ; : # $ ?",
                     "Punct '=' Alone 1:1-1:2\nPunct '<' Alone 1:3-1:4\nPunct '>' Alone 1:5-1:6\n"
                     "Punct '!' Alone 1:7-1:8\nPunct '~' Alone 1:9-1:10\n"
                     "Punct '+' Alone 1:11-1:12\nPunct '-' Alone 1:13-1:14\n"
                     "Punct '*' Alone 1:15-1:16\nPunct '/' Alone 1:17-1:18\n"
                     "Punct '%' Alone 1:19-1:20\nPunct '^' Alone 1:21-1:22\n"
                     "Punct '&' Alone 1:23-1:24\nPunct '|' Alone 1:25-1:26\n"
                     "Punct '@' Alone 1:27-1:28\nPunct '.' Alone 1:29-1:30\n"
                     "Punct ',' Alone 1:31-1:32\nPunct ';' Alone 1:33-1:34\n"
                     "Punct ':' Alone 1:35-1:36\nPunct '#' Alone 1:37-1:38\n"
                     "Punct '$' Alone 1:39-1:40\nPunct '?' Alone 1:41-1:42\n"},
        DescribeCase{"Groups", "(a) [b] {c}",
                     "Group Parenthesis 1:1-1:4\n  Ident a 1:2-1:3\n"
                     "Group Bracket 1:5-1:8\n  Ident b 1:6-1:7\n"
                     "Group Brace 1:9-1:12\n  Ident c 1:10-1:11\n"},
        DescribeCase{
            "NestedGroups", "{ ([]) }",
            "Group Brace 1:1-1:9\n  Group Parenthesis 1:3-1:7\n    Group Bracket 1:4-1:6\n"},
        DescribeCase{"EmptyGroups", "(){}[]",
                     "Group Parenthesis 1:1-1:3\nGroup Brace 1:3-1:5\nGroup Bracket 1:5-1:7\n"},
        DescribeCase{
            "Attribute", "#[proc_macro]",
            "Punct '#' Alone 1:1-1:2\nGroup Bracket 1:2-1:14\n  Ident proc_macro 1:3-1:13\n"},
        DescribeCase{"ShebangIsTokens", "#!x",
                     "Punct '#' Joint 1:1-1:2\nPunct '!' Alone 1:2-1:3\nIdent x 1:3-1:4\n"},
        DescribeCase{"InnerAttribute", "#![a]",
                     "Punct '#' Joint 1:1-1:2\nPunct '!' Alone 1:2-1:3\n"
                     "Group Bracket 1:3-1:6\n  Ident a 1:4-1:5\n"},
        DescribeCase{"UnicodeWhitespace", "a\u0085b\u200Ec\u2028d",
                     "Ident a 1:1-1:2\nIdent b 1:3-1:4\nIdent c 1:5-1:6\nIdent d 1:7-1:8\n"},
        DescribeCase{"CommentEndsWithoutNewline", "a // b", "Ident a 1:1-1:2\n"},
        DescribeCase{"BlockCommentCloserIsTokens", "/* */ */",
                     "Punct '*' Joint 1:7-1:8\nPunct '/' Alone 1:8-1:9\n"}),
    case_name);

// A suffix belongs to its literal, and source spelling is kept, escapes included. A raw string
// ends at a quote followed by as many hashes as opened it, so `"#` inside `r##"a"#b"##` is
// content. A dot joins a number only when no second dot or identifier follows: `1. x` has the
// float `1.`, but `1..2` and `1.e3` start with the integer `1`. In `'a,'b` no quote closes after
// one character, so both are lifetimes. A minus sign is a tree of its own.
INSTANTIATE_TEST_SUITE_P(
    Literals, Lexes,
    ::testing::Values(
        DescribeCase{"String", R"("x")", "Literal \"x\" 1:1-1:4\n"},
        DescribeCase{"StringEscapes", R"("\n\r\t\\\0\'\"\x7f\u{1F600}\u{10_FFFF}")",
                     "Literal "
                     R"("\n\r\t\\\0\'\"\x7f\u{1F600}\u{10_FFFF}")"
                     " 1:1-1:41\n"},
        DescribeCase{"StringLineContinuation", "\"a\\\n   b\"", "Literal \"a\\\n   b\" 1:1-2:6\n"},
        DescribeCase{"StringAcrossLines", "\"a\nb\" c",
                     "Literal \"a\nb\" 1:1-2:3\nIdent c 2:4-2:5\n"},
        DescribeCase{"StringNonAscii", "\"é😀\"", "Literal \"é😀\" 1:1-1:5\n"},
        DescribeCase{"StringWithSuffix", R"("x"suffix)", "Literal \"x\"suffix 1:1-1:10\n"},
        DescribeCase{"StringThenString", R"("a""b")",
                     "Literal \"a\" 1:1-1:4\nLiteral \"b\" 1:4-1:7\n"},
        DescribeCase{"RawString", R"(r"a\b")", "Literal r\"a\\b\" 1:1-1:7\n"},
        DescribeCase{"RawStringWithHashes", R"(r##"a"#b"##)", "Literal r##\"a\"#b\"## 1:1-1:12\n"},
        DescribeCase{"RawStringExtraHashIsPunct", R"(r#"a"##)",
                     "Literal r#\"a\"# 1:1-1:7\nPunct '#' Alone 1:7-1:8\n"},
        DescribeCase{"RawStringSuffix", R"(r#"a"#x)", "Literal r#\"a\"#x 1:1-1:8\n"},
        DescribeCase{"ByteString", R"(b"a\xFF\n")", "Literal b\"a\\xFF\\n\" 1:1-1:11\n"},
        DescribeCase{"RawByteString", R"(br#"a"b"#)", "Literal br#\"a\"b\"# 1:1-1:10\n"},
        DescribeCase{"Char", "'a'", "Literal 'a' 1:1-1:4\n"},
        DescribeCase{"CharEscapes", R"('\n' '\'' '\\' '\u{1F600}' '\x41')",
                     "Literal '\\n' 1:1-1:5\nLiteral '\\'' 1:6-1:10\nLiteral '\\\\' 1:11-1:15\n"
                     "Literal '\\u{1F600}' 1:16-1:27\nLiteral '\\x41' 1:28-1:34\n"},
        DescribeCase{"CharOddOnes", R"('"' '😀' '/' ' ' '#')",
                     "Literal '\"' 1:1-1:4\nLiteral '😀' 1:5-1:8\nLiteral '/' 1:9-1:12\n"
                     "Literal ' ' 1:13-1:16\nLiteral '#' 1:17-1:20\n"},
        DescribeCase{"CharOrLifetime", "'a' 'ab 'a,'b",
                     "Literal 'a' 1:1-1:4\nPunct ''' Joint 1:5-1:8\nIdent ab 1:5-1:8\n"
                     "Punct ''' Joint 1:9-1:11\nIdent a 1:9-1:11\nPunct ',' Alone 1:11-1:12\n"
                     "Punct ''' Joint 1:12-1:14\nIdent b 1:12-1:14\n"},
        DescribeCase{"CharDigit", "'1'", "Literal '1' 1:1-1:4\n"},
        DescribeCase{"CharWithSuffix", "'a'x", "Literal 'a'x 1:1-1:5\n"},
        DescribeCase{"SuffixStartingWithUnderscore", "'a'_b \"s\"__ 1u8_",
                     "Literal 'a'_b 1:1-1:6\nLiteral \"s\"__ 1:7-1:12\nLiteral 1u8_ 1:13-1:17\n"},
        DescribeCase{"Byte", R"(b'a' b'\xFF' b'\'')",
                     "Literal b'a' 1:1-1:5\nLiteral b'\\xFF' 1:6-1:13\nLiteral b'\\'' 1:14-1:19\n"},
        DescribeCase{"Integers", "0 1_000 0x1F 0o17 0b1010_0101 1u8 0xffi64 1_",
                     "Literal 0 1:1-1:2\nLiteral 1_000 1:3-1:8\nLiteral 0x1F 1:9-1:13\n"
                     "Literal 0o17 1:14-1:18\nLiteral 0b1010_0101 1:19-1:30\n"
                     "Literal 1u8 1:31-1:34\nLiteral 0xffi64 1:35-1:42\nLiteral 1_ 1:43-1:45\n"},
        DescribeCase{
            "Floats", "1.0 1e10 1.5E-3 2.5e+7 1_0.0_1f64 0.1 1e_3",
            "Literal 1.0 1:1-1:4\nLiteral 1e10 1:5-1:9\nLiteral 1.5E-3 1:10-1:16\n"
            "Literal 2.5e+7 1:17-1:23\nLiteral 1_0.0_1f64 1:24-1:34\nLiteral 0.1 1:35-1:38\n"
            "Literal 1e_3 1:39-1:43\n"},
        DescribeCase{"FloatEndingInDot", "1. x", "Literal 1. 1:1-1:3\nIdent x 1:4-1:5\n"},
        DescribeCase{"FloatEndingInDotBeforeCloser", "(1.)",
                     "Group Parenthesis 1:1-1:5\n  Literal 1. 1:2-1:4\n"},
        DescribeCase{"Range", "1..2",
                     "Literal 1 1:1-1:2\nPunct '.' Joint 1:2-1:3\nPunct '.' Alone 1:3-1:4\n"
                     "Literal 2 1:4-1:5\n"},
        DescribeCase{"FieldAccessOnInteger", "1.foo",
                     "Literal 1 1:1-1:2\nPunct '.' Alone 1:2-1:3\nIdent foo 1:3-1:6\n"},
        DescribeCase{"ExponentAfterDotIsField", "1.e3",
                     "Literal 1 1:1-1:2\nPunct '.' Alone 1:2-1:3\nIdent e3 1:3-1:5\n"},
        DescribeCase{"TupleIndex", "x.0.1",
                     "Ident x 1:1-1:2\nPunct '.' Alone 1:2-1:3\nLiteral 0.1 1:3-1:6\n"},
        DescribeCase{"FloatThenDot", "1.0.x",
                     "Literal 1.0 1:1-1:4\nPunct '.' Alone 1:4-1:5\nIdent x 1:5-1:6\n"},
        DescribeCase{"NegativeIsTwoTokens", "-1", "Punct '-' Alone 1:1-1:2\nLiteral 1 1:2-1:3\n"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Spans, Lexes,
    ::testing::Values(
        DescribeCase{"AcrossLines", "a\n  b\n\nc",
                     "Ident a 1:1-1:2\nIdent b 2:3-2:4\nIdent c 4:1-4:2\n"},
        DescribeCase{"GroupAcrossLines", "{\n  x\n}", "Group Brace 1:1-3:2\n  Ident x 2:3-2:4\n"},
        DescribeCase{"TabIsOneColumn", "\ta\t\tb", "Ident a 1:2-1:3\nIdent b 1:5-1:6\n"},
        DescribeCase{"MultiByteCharactersAreOneColumn", "/* é😀 */ ü \"日本\" x",
                     "Ident ü 1:10-1:11\nLiteral \"日本\" 1:12-1:16\nIdent x 1:17-1:18\n"},
        DescribeCase{"CarriageReturnIsAColumn", "a\rb", "Ident a 1:1-1:2\nIdent b 1:3-1:4\n"},
        DescribeCase{"AfterMultiLineComment", "/*\n\n*/ x", "Ident x 3:4-3:5\n"},
        DescribeCase{"AfterMultiLineString", "\"\n\" x",
                     "Literal \"\n\" 1:1-2:2\nIdent x 2:3-2:4\n"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    DocComments, Lexes,
    ::testing::Values(
        DescribeCase{"Outer", "/// Doc.",
                     "Punct '#' Alone 1:1-1:9\nGroup Bracket 1:1-1:9\n  Ident doc 1:1-1:9\n"
                     "  Punct '=' Alone 1:1-1:9\n  Literal \" Doc.\" 1:1-1:9\n"},
        DescribeCase{
            "Inner", "//! Doc.",
            "Punct '#' Alone 1:1-1:9\nPunct '!' Alone 1:1-1:9\nGroup Bracket 1:1-1:9\n"
            "  Ident doc 1:1-1:9\n  Punct '=' Alone 1:1-1:9\n  Literal \" Doc.\" 1:1-1:9\n"},
        DescribeCase{"OuterBlock", "/** a\n b */",
                     "Punct '#' Alone 1:1-2:6\nGroup Bracket 1:1-2:6\n  Ident doc 1:1-2:6\n"
                     "  Punct '=' Alone 1:1-2:6\n  Literal \" a\\n b \" 1:1-2:6\n"},
        DescribeCase{"InnerBlock", "/*! x */",
                     "Punct '#' Alone 1:1-1:9\nPunct '!' Alone 1:1-1:9\nGroup Bracket 1:1-1:9\n"
                     "  Ident doc 1:1-1:9\n  Punct '=' Alone 1:1-1:9\n  Literal \" x \" 1:1-1:9\n"},
        DescribeCase{"EmptyInnerBlock", "/*!*/",
                     "Punct '#' Alone 1:1-1:6\nPunct '!' Alone 1:1-1:6\nGroup Bracket 1:1-1:6\n"
                     "  Ident doc 1:1-1:6\n  Punct '=' Alone 1:1-1:6\n  Literal \"\" 1:1-1:6\n"},
        DescribeCase{"NestedInBlock", "/** a /* b */ c */",
                     "Punct '#' Alone 1:1-1:19\nGroup Bracket 1:1-1:19\n  Ident doc 1:1-1:19\n"
                     "  Punct '=' Alone 1:1-1:19\n  Literal \" a /* b */ c \" 1:1-1:19\n"},
        DescribeCase{"EmptyLine", "///",
                     "Punct '#' Alone 1:1-1:4\nGroup Bracket 1:1-1:4\n  Ident doc 1:1-1:4\n"
                     "  Punct '=' Alone 1:1-1:4\n  Literal \"\" 1:1-1:4\n"},
        DescribeCase{"SpanEndsBeforeNewline", "/// a\nx",
                     "Punct '#' Alone 1:1-1:6\nGroup Bracket 1:1-1:6\n  Ident doc 1:1-1:6\n"
                     "  Punct '=' Alone 1:1-1:6\n  Literal \" a\" 1:1-1:6\nIdent x 2:1-2:2\n"},
        DescribeCase{"QuotesBackslashAndTabEscaped", "///\"q\" \\ 'a'\tt\u00E9\u65E5\U0001F600",
                     "Punct '#' Alone 1:1-1:18\nGroup Bracket 1:1-1:18\n  Ident doc 1:1-1:18\n"
                     "  Punct '=' Alone 1:1-1:18\n"
                     "  Literal \"\\\"q\\\" \\\\ \\'a\\'\\tt\u00E9\u65E5\U0001F600\" 1:1-1:18\n"},
        DescribeCase{"AsciiControlsEscaped",
                     "///\x01"
                     "a\x1B\x7F",
                     "Punct '#' Alone 1:1-1:8\nGroup Bracket 1:1-1:8\n  Ident doc 1:1-1:8\n"
                     "  Punct '=' Alone 1:1-1:8\n"
                     "  Literal \"\\u{1}a\\u{1b}\\u{7f}\" 1:1-1:8\n"},
        DescribeCase{"NulEscaped", std::string("///\0", 4),
                     "Punct '#' Alone 1:1-1:5\nGroup Bracket 1:1-1:5\n  Ident doc 1:1-1:5\n"
                     "  Punct '=' Alone 1:1-1:5\n  Literal \"\\0\" 1:1-1:5\n"},
        DescribeCase{"QuotesBeforeHashesEscaped", "/// a \"## b \"#",
                     "Punct '#' Alone 1:1-1:15\nGroup Bracket 1:1-1:15\n  Ident doc 1:1-1:15\n"
                     "  Punct '=' Alone 1:1-1:15\n  Literal \" a \\\"## b \\\"#\" 1:1-1:15\n"},
        DescribeCase{
            "TabAndLineFeedInBlockEscaped", "/*!\ta\n*/",
            "Punct '#' Alone 1:1-2:3\nPunct '!' Alone 1:1-2:3\nGroup Bracket 1:1-2:3\n"
            "  Ident doc 1:1-2:3\n  Punct '=' Alone 1:1-2:3\n  Literal \"\\ta\\n\" 1:1-2:3\n"},
        DescribeCase{"BangAfterThreeSlashesIsText", "///!",
                     "Punct '#' Alone 1:1-1:5\nGroup Bracket 1:1-1:5\n  Ident doc 1:1-1:5\n"
                     "  Punct '=' Alone 1:1-1:5\n  Literal \"!\" 1:1-1:5\n"},
        DescribeCase{"BangAfterTwoStarsIsText", "/**!*/",
                     "Punct '#' Alone 1:1-1:7\nGroup Bracket 1:1-1:7\n  Ident doc 1:1-1:7\n"
                     "  Punct '=' Alone 1:1-1:7\n  Literal \"!\" 1:1-1:7\n"},
        DescribeCase{"StarBeforeCloserIsText", "/** a **/",
                     "Punct '#' Alone 1:1-1:10\nGroup Bracket 1:1-1:10\n  Ident doc 1:1-1:10\n"
                     "  Punct '=' Alone 1:1-1:10\n  Literal \" a *\" 1:1-1:10\n"},
        DescribeCase{"FourSlashesIsAComment", "//// x", ""},
        DescribeCase{"ThreeStarsIsAComment", "/*** x */", ""},
        DescribeCase{"EmptyBlockIsAComment", "/**/", ""},
        DescribeCase{"TwoStarsThenSlashIsAComment", "/***/", ""},
        DescribeCase{"BeforeItem", "/// A.\nfn f() {}",
                     "Punct '#' Alone 1:1-1:7\nGroup Bracket 1:1-1:7\n  Ident doc 1:1-1:7\n"
                     "  Punct '=' Alone 1:1-1:7\n  Literal \" A.\" 1:1-1:7\nIdent fn 2:1-2:3\n"
                     "Ident f 2:4-2:5\nGroup Parenthesis 2:5-2:7\nGroup Brace 2:8-2:10\n"}),
    case_name);

// Each punct of `text`, flattened, as its character and `J` or `A`.
std::string spacings(std::string_view text) {
  SourceMap map;
  auto result = lex(text, map);
  // The error text has no letter pairs like those expected, so a row whose text fails to lex fails
  // with the message shown.
  if (const auto* error = std::get_if<LexError>(&result)) return "error: " + error->message;
  std::string out;
  // A list of streams still to visit replaces recursion. A group's contents come after the rest of
  // the stream that holds it, and the group seen last is visited first: `(+) -` gives `-A +A`, not
  // source order. Rows with puncts in and around groups have to be written that way.
  std::vector<TokenStream> pending{std::get<TokenStream>(result)};
  while (!pending.empty()) {
    // Moved out before the pop, since the loop reads its trees while `push_back` may reallocate
    // the vector.
    const TokenStream stream = std::move(pending.back());
    pending.pop_back();
    for (const TokenTree& tree : stream) {
      if (const Punct* punct = tree.punct()) {
        if (!out.empty()) out += ' ';
        // Puncts are ASCII characters, so narrowing to `char` loses nothing.
        out += static_cast<char>(punct->as_char());
        out += punct->spacing() == Spacing::Joint ? 'J' : 'A';
      } else if (const Group* group = tree.group()) {
        pending.push_back(group->stream());
      }
    }
  }
  return out;
}

struct SpacingCase {
  const char* name;
  const char* input;
  // Character and letter pairs with one space between them, as in `:J :A`.
  const char* spacings;
};

// Shows the row's name in failures.
std::ostream& operator<<(std::ostream& out, const SpacingCase& row) { return out << row.name; }

class PunctSpacing : public ::testing::TestWithParam<SpacingCase> {};

// Looks at spacing alone, which keeps the rows short; the spans of the same kinds of text are
// checked in the tables above.
TEST_P(PunctSpacing, IsJointOnlyBeforePunctuation) {
  EXPECT_EQ(spacings(GetParam().input), GetParam().spacings);
}

INSTANTIATE_TEST_SUITE_P(
    Spacing, PunctSpacing,
    ::testing::Values(
        SpacingCase{"PathSeparator", "a::b", ":J :A"}, SpacingCase{"Arrow", "->", "-J >A"},
        SpacingCase{"SpaceAfter", "a+ b", "+A"}, SpacingCase{"SpaceBetween", "+ =", "+A =A"},
        SpacingCase{"CompoundAssign", "a+=b", "+J =A"},
        SpacingCase{"ThreeInARow", "..=", ".J .J =A"}, SpacingCase{"Lifetime", "'a", "'J"},
        SpacingCase{"BeforeLifetime", "&'a T", "&A 'J"},
        SpacingCase{"BeforeCharIsAlone", "='a'", "=A"},
        SpacingCase{"BeforeLineComment", "+// c\n+", "+A +A"},
        SpacingCase{"BeforeBlockComment", "+/* c */+", "+A +A"},
        SpacingCase{"BeforeDocComment", "+/// c\n", "+A #A =A"},
        SpacingCase{"InnerDocComment", "//! c\n", "#A !A =A"},
        SpacingCase{"InnerBlockDocComment", "/*! c */", "#A !A =A"},
        SpacingCase{"SlashBeforeSlashPunct", "*/", "*J /A"},
        SpacingCase{"BeforeGroup", "#[a]", "#A"}, SpacingCase{"BeforeIdentifier", "!x", "!A"},
        SpacingCase{"BeforeLiteral", "=1", "=A"}, SpacingCase{"AtEndOfGroup", "(+)", "+A"},
        SpacingCase{"AtEndOfText", "+", "+A"}, SpacingCase{"ClosureBars", "|| x", "|J |A"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  // Holds its length, so the row with a NUL in the text reaches the lexer whole.
  std::string input;
  std::string message;
  // Where the error is reported, counted from 1 in lines and characters like the spans.
  Position position;
};

// Names the row in a failure, as for the other tables.
std::ostream& operator<<(std::ostream& out, const ErrorCase& row) { return out << row.name; }

class LexFails : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexFails, WithMessageAndPosition) {
  SourceMap map;
  auto result = lex(GetParam().input, map);
  // Null when the text lexed after all. The fatal assertion that follows prevents the null from
  // being used, and its message is built only in that case, when the variant does hold a stream to
  // describe.
  const auto* error = std::get_if<LexError>(&result);
  ASSERT_NE(error, nullptr) << describe(std::get<TokenStream>(result), map);
  EXPECT_EQ(error->message, GetParam().message);
  // Compared as text, so that a failure shows both positions as line:column.
  EXPECT_EQ(position_text(error->position), position_text(GetParam().position));
}

// A wrong closer is reported at the closer, with the opener's position in the message: in `{ a (b
// }` the error is at 1:8 and names `(` at 1:5. At the end of the text there is no closer to point
// at, so the error moves to the innermost opener still open. In `[\n  {` that is the brace at 2:3;
// in `{\n(\n)` the parentheses are already closed, which leaves the brace at 1:1.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, LexFails,
    ::testing::Values(
        ErrorCase{"Mismatched",
                  "(]",
                  "mismatched closing delimiter: expected `)` to close `(` at 1:1, found `]`",
                  {1, 2}},
        ErrorCase{"MismatchedInner",
                  "{ a (b }",
                  "mismatched closing delimiter: expected `)` to close `(` at 1:5, found `}`",
                  {1, 8}},
        ErrorCase{"CloserWithNothingOpen", "a )", "unexpected closing delimiter: `)`", {1, 3}},
        ErrorCase{"CloserAfterBalanced", "{}\n}", "unexpected closing delimiter: `}`", {2, 1}},
        ErrorCase{"Unclosed", "x (", "unclosed delimiter `(`", {1, 3}},
        ErrorCase{"UnclosedInnermostReported", "[\n  {", "unclosed delimiter `{`", {2, 3}},
        ErrorCase{"UnclosedAcrossLines", "{\n(\n)", "unclosed delimiter `{`", {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Unterminated, LexFails,
    ::testing::Values(
        ErrorCase{"String", "a \"x", "unterminated string literal", {1, 3}},
        ErrorCase{"StringEndingInEscapedQuote", "\"x\\\"", "unterminated string literal", {1, 1}},
        ErrorCase{"ByteString", "b\"x", "unterminated byte string literal", {1, 1}},
        ErrorCase{"RawString",
                  "r#\"x\"",
                  "unterminated raw string literal: expected `\"#` to end it",
                  {1, 1}},
        ErrorCase{"RawStringFewerHashes",
                  "\nr##\"x\"#",
                  "unterminated raw string literal: expected `\"##` to end it",
                  {2, 1}},
        ErrorCase{"RawStringNoQuote",
                  "r#",
                  "unterminated raw string literal: expected `\"#` to end it",
                  {1, 1}},
        ErrorCase{"RawByteString",
                  "br\"x",
                  "unterminated raw byte string literal: expected `\"` to end it",
                  {1, 1}},
        ErrorCase{"Char", "'\\n", "unterminated character literal", {1, 1}},
        ErrorCase{"CharAtEnd", "x '", "unterminated character literal", {1, 3}},
        ErrorCase{"CharBeforeSpace", "' x", "unterminated character literal", {1, 1}},
        ErrorCase{"Byte", "b'a", "unterminated byte literal", {1, 1}},
        ErrorCase{"BlockComment", "a /* b", "unterminated block comment", {1, 3}},
        ErrorCase{"NestedBlockComment", "/* /* */", "unterminated block comment", {1, 1}},
        ErrorCase{"BlockDocComment", "\n/** x", "unterminated block comment", {2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Control characters are shown as escapes in the message. Invalid UTF-8 is an error even inside a
// comment, where any valid character would be skipped, and the position is that of the first bad
// sequence. Overlong forms and encoded surrogates look well formed byte by byte, but UTF-8 forbids
// them. The NUL row passes its length because the constructor would otherwise stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Characters, LexFails,
    ::testing::Values(
        ErrorCase{"Backslash", "a \\", "unknown start of token: \\", {1, 3}},
        ErrorCase{"Backtick", "`", "unknown start of token: `", {1, 1}},
        ErrorCase{"Nul", std::string("a\0", 2), "unknown start of token: \\u{0}", {1, 2}},
        ErrorCase{"ControlCharacter", "\x01", "unknown start of token: \\u{1}", {1, 1}},
        ErrorCase{"InvalidUtf8", "ab\n c\xFF", "invalid utf-8 in source text", {2, 3}},
        ErrorCase{"TruncatedUtf8", "é\xC3", "invalid utf-8 in source text", {1, 2}},
        ErrorCase{"OverlongUtf8", "\xC0\x80", "invalid utf-8 in source text", {1, 1}},
        ErrorCase{"SurrogateInUtf8", "\xED\xA0\x80", "invalid utf-8 in source text", {1, 1}},
        ErrorCase{"InvalidUtf8InComment", "// \xFE", "invalid utf-8 in source text", {1, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks both sides of the limit, so an off-by-one error in either direction fails. The expected
// messages here and in the next test spell out 256 and 257 and must change together with
// `kMaxNestingDepth`.
TEST(NestingLimit, AcceptsTheLimitAndRejectsOneMore) {
  const std::string deepest =
      std::string(kMaxNestingDepth, '(') + std::string(kMaxNestingDepth, ')');
  SourceMap map;
  auto result = lex(deepest, map);
  ASSERT_TRUE(std::holds_alternative<TokenStream>(result));
  // The nesting leaves one tree at the top, holding all the others.
  EXPECT_EQ(std::get<TokenStream>(result).size(), 1u);

  const std::string deeper =
      "\n" + std::string(kMaxNestingDepth + 1, '[') + std::string(kMaxNestingDepth + 1, ']');
  EXPECT_EQ(lexed(deeper), "error: delimiters nested deeper than 256 levels at 2:257");
}

// A million openers must end in the depth error at the 257th and not in a report of an unclosed
// delimiter or an exhausted stack. A million closers fail at the first, as nothing is open.
TEST(NestingLimit, VeryDeepInputIsAnErrorNotACrash) {
  EXPECT_EQ(lexed(std::string(1000000, '{')),
            "error: delimiters nested deeper than 256 levels at 1:257");
  EXPECT_EQ(lexed(std::string(1000000, '}')), "error: unexpected closing delimiter: `}` at 1:1");
}

// An origin equals the handle of the tree's span, and no two trees share one. The doc comment is
// the hard case: its five trees cover the same stretch of text but still need different handles.
TEST(Origins, AreTheSpanHandlesAndUnique) {
  SourceMap map;
  auto result = lex("/// d\nfn f(x: u8) {}", map);
  ASSERT_TRUE(std::holds_alternative<TokenStream>(result));
  std::vector<std::uint32_t> seen;
  // The same walk as in `spacings`; visiting order does not matter here.
  std::vector<TokenStream> pending{std::get<TokenStream>(result)};
  while (!pending.empty()) {
    const TokenStream stream = std::move(pending.back());
    pending.pop_back();
    for (const TokenTree& tree : stream) {
      // `call_site` is the span of trees without a place in the text, so a lexed tree must not
      // have it.
      EXPECT_FALSE(tree.span().is_call_site());
      EXPECT_EQ(tree.origin(), tree.span().handle());
      // Compares with every tree seen before, which is cheap for so few.
      for (std::uint32_t handle : seen) EXPECT_NE(handle, tree.origin());
      seen.push_back(tree.origin());
      if (const Group* group = tree.group()) pending.push_back(group->stream());
    }
  }
  // Five trees for the doc comment (`#`, the group, `doc`, `=`, the literal) and seven for the
  // function (`fn`, `f`, the parentheses, `x`, `:`, `u8`, the braces). The count shows that the
  // walk reached the contents of groups.
  EXPECT_EQ(seen.size(), 12u);
}

// The end of `text`: one past its last character.
Position end_of(std::string_view text) {
  // Counting starts from a default `Position`, which has to be 1:1 for the result to agree with
  // the lexer's positions.
  Position end;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte == '\n') {
      ++end.line;
      // The column restarts after a line feed, so the end of `a\n` is 2:1.
      end.column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped: `é` is two bytes but
      // moves the column by one. A byte that is invalid in any position, such as 0xFF, still
      // counts as one.
      ++end.column;
    }
  }
  return end;
}

// The end itself is allowed, because an error may point just past the last character. On lines
// before the last the column has only a lower bound.
bool within(Position position, Position end) {
  return position.line >= 1 && position.column >= 1 &&
         (position.line < end.line || (position.line == end.line && position.column <= end.column));
}

// Cuts the text after every byte, so prefixes end inside strings, escapes, comments, numbers and
// the two bytes of `é`. Either outcome is accepted, but an error needs a message and a position
// within the prefix.
TEST(Robustness, TruncatedValidInputGivesStreamOrErrorInsideTheText) {
  const std::string valid =
      "/// Doc \"é\".\n#[proc_macro] pub fn m<'a>(input: &'a str) -> Out {\n"
      "  let s = r#\"raw\"#; let c = '\\u{1F600}'; let b = b'\\x7f'; x::<u8>(1.5e3, 0x1F, \"a\\\n"
      "  b\") /* c /* d */ */ }\n";
  // Runs up to and including the full size, so both the empty text and the whole one are tried.
  for (std::size_t length = 0; length <= valid.size(); ++length) {
    // A view into the longer string, with no terminator after it: a lexer that looked beyond the
    // given length would read the rest of the valid text.
    const std::string_view prefix(valid.data(), length);
    SourceMap map;
    auto result = lex(prefix, map);
    if (const auto* error = std::get_if<LexError>(&result)) {
      EXPECT_FALSE(error->message.empty());
      EXPECT_TRUE(within(error->position, end_of(prefix)))
          << length << ": " << error->message << " at " << position_text(error->position);
    } else if (length == valid.size()) {
      // A prefix may lex to no trees, as the empty one does, so trees are required of the whole
      // text alone.
      EXPECT_FALSE(std::get<TokenStream>(result).empty());
    }
  }
}

TEST(Robustness, RandomBytesNeverCrash) {
  // A fixed seed, and a generator whose sequence the C++ standard defines, so a failing round
  // comes back on the next run.
  std::mt19937 random(20240601);
  // Weighted towards characters that open, close or escape something. Bytes are drawn one at a
  // time, so `é` and the emoji are mostly broken up and give invalid UTF-8 as well.
  const std::string alphabet = "()[]{}'\"\\/*#!r_bcx0123456789.eE+-u{}\n\t é😀\xFF\xC3\x80";
  for (int round = 0; round < 600; ++round) {
    std::string input;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      // Every third round draws from all 256 byte values; the others use the alphabet, which gets
      // past the first characters more often.
      if (round % 3 == 0) {
        input += static_cast<char>(random() % 256);
      } else {
        input += alphabet[random() % alphabet.size()];
      }
    }
    SourceMap map;
    auto result = lex(input, map);
    if (const auto* error = std::get_if<LexError>(&result)) {
      EXPECT_FALSE(error->message.empty());
      // The bound is computed from the raw bytes, so it also holds for input that is not valid
      // UTF-8.
      EXPECT_TRUE(within(error->position, end_of(input))) << error->message;
    } else {
      // What lexes prints to text that lexes to the same trees.
      const std::string printed = print(std::get<TokenStream>(result));
      // The printed text is a different source with its own positions, so it gets its own map.
      SourceMap again;
      auto relexed = lex(printed, again);
      ASSERT_TRUE(std::holds_alternative<TokenStream>(relexed)) << printed;
      // Printing has to be stable: text that came from the printer, lexed and printed again, is
      // unchanged. The next test compares the trees as well.
      EXPECT_EQ(print(std::get<TokenStream>(relexed)), printed);
    }
  }
}

// Builds input from whole tokens instead of bytes, so far more of it gets beyond single
// characters. Neighbouring pieces may run together into other tokens, which is where a printer
// that leaves out a needed space, or changes Joint to Alone, would be caught.
TEST(Robustness, RandomTokenSoupRoundTripsThroughPrint) {
  // Delimiters are separate pieces and often do not balance, so many rounds end in an error. Line
  // comments bring their own line feed, or they would swallow the pieces after them.
  const std::vector<std::string> pieces = {
      "a",     "_",    "r#fn", "é",       "'a",      "'static",  "'r#b",   "1",      "1.",
      "1.5e3", "0x1F", "1u8",  "\"s\"",   "\"\\n\"", "r#\"r\"#", "b'b'",   "'c'",    "br\"c\"",
      "::",    "->",   "+=",   "#",       "!",       "&",        ".",      "..",     ",",
      ";",     "/",    "*",    "<",       ">",       "|",        "(",      ")",      "[",
      "]",     "{",    "}",    "/// d\n", "//! e\n", "/** f */", "// g\n", "/* h */"};
  // One entry is listed twice and so is drawn in two of five cases.
  const std::vector<std::string> separators = {"", "", " ", "\n", "\t"};
  std::mt19937 random(7);
  // Counts the rounds that reach the comparison. The check on it at the end keeps the test from
  // passing when nearly all the input is rejected.
  int lexed_count = 0;
  for (int round = 0; round < 600; ++round) {
    std::string input;
    const int length = static_cast<int>(random() % 30);
    for (int k = 0; k < length; ++k) {
      input += pieces[random() % pieces.size()];
      input += separators[random() % separators.size()];
    }
    SourceMap map;
    auto result = lex(input, map);
    if (const auto* error = std::get_if<LexError>(&result)) {
      EXPECT_TRUE(within(error->position, end_of(input))) << error->message << "\n" << input;
      // Text that does not lex has no trees to print, so the position is all there is to check.
      continue;
    }
    ++lexed_count;
    const TokenStream& stream = std::get<TokenStream>(result);
    const std::string printed = print(stream);
    SourceMap again;
    auto relexed = lex(printed, again);
    // Fatal, because the two comparisons below read the stream. The message shows input and
    // printed text, which together tell whether the printer or the lexer is at fault.
    ASSERT_TRUE(std::holds_alternative<TokenStream>(relexed)) << input << "\nprinted: " << printed;
    EXPECT_EQ(print(std::get<TokenStream>(relexed)), printed) << input;
    // Compares kinds, text, nesting and spacing. Spans are cut from each line because the printer
    // lays the text out anew, and each stream is described with the map it was lexed into, since
    // its handles mean nothing in the other.
    EXPECT_EQ(ravelin::testing::without_spans(describe(std::get<TokenStream>(relexed), again)),
              ravelin::testing::without_spans(describe(stream, map)))
        << input;
  }
  // Enough of the soup lexes for the round trip to be checked often.
  EXPECT_GT(lexed_count, 100);
}

}  // namespace
}  // namespace ravelin::standalone
