// The compile-error form of an Error: its three tokens, their spans, and the literal's escapes.
#include "src/lib/error.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.h"

namespace ravelin {
namespace {

using testing::SourceFixture;

// The two leading spaces move the literal to column 3, and its three characters, quotes included,
// end it before column 6. A span that was reset to the start or to the call site would therefore
// show up.
TEST(IntoCompileError, EveryTokenCarriesTheErrorSpan) {
  SourceFixture fixture;
  const TokenStream args = fixture.lex("  \"x\"");
  const Span offending = args[0].span();

  const TokenStream output = Error(offending, "expected identifier").into_compile_error();

  EXPECT_EQ(fixture.describe(output),
            "Ident compile_error 1:3-1:6\n"
            "Punct '!' Alone 1:3-1:6\n"
            "Group Brace 1:3-1:6\n"
            "  Literal \"expected identifier\" 1:3-1:6\n");
  EXPECT_EQ(testing::print(output), "compile_error ! { \"expected identifier\" }");
}

// Also covers the empty message, which still yields a literal, `""`, and not an empty brace group.
TEST(IntoCompileError, CallSiteSpanGivesTheSameShape) {
  SourceFixture fixture;
  const TokenStream output = Error(Span::call_site(), "").into_compile_error();
  EXPECT_EQ(fixture.describe(output),
            "Ident compile_error call_site\n"
            "Punct '!' Alone call_site\n"
            "Group Brace call_site\n"
            "  Literal \"\" call_site\n");
}

// Reads the tokens through their accessors instead of a description. The ASSERTs come first
// because the lines after them dereference the result.
TEST(IntoCompileError, IdentifierIsPlainAndGroupIsBrace) {
  const TokenStream output = Error(Span::call_site(), "m").into_compile_error();
  ASSERT_EQ(output.size(), 3u);
  ASSERT_NE(output[0].ident(), nullptr);
  EXPECT_EQ(output[0].ident()->text(), "compile_error");
  ASSERT_TRUE(output[1].is_punct('!'));
  EXPECT_EQ(output[1].punct()->spacing(), Spacing::Alone);
  ASSERT_TRUE(output[2].is_group(Delimiter::Brace));
  const TokenStream inner = output[2].group()->stream();
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_NE(inner[0].literal(), nullptr);
}

// `message` and `literal` are `std::string` and not character pointers, because one message
// contains a NUL byte, at which a pointer-based string would end.
struct EscapeCase {
  const char* name;
  std::string message;
  std::string literal;
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& row) { return out << row.name; }

class LiteralEscapes : public ::testing::TestWithParam<EscapeCase> {};

// The expected text includes the surrounding quotation marks, since it is the literal as it would
// stand in Rust source.
TEST_P(LiteralEscapes, MessageBecomesThisSourceForm) {
  const TokenStream output =
      Error(Span::call_site(), to_text(GetParam().message)).into_compile_error();
  const TokenStream inner = output[2].group()->stream();
  ASSERT_NE(inner[0].literal(), nullptr);
  EXPECT_EQ(inner[0].literal()->text(), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    IntoCompileError, LiteralEscapes,
    ::testing::Values(
        EscapeCase{"Empty", "", R"("")"}, EscapeCase{"LineFeed", "one\ntwo\n", R"("one\ntwo\n")"},
        EscapeCase{"QuotationMark", "say \"hi\"", R"("say \"hi\"")"},
        EscapeCase{"Backslash", R"(a\b\\)", R"("a\\b\\\\")"},
        EscapeCase{"TabAndCarriageReturn", "a\tb\rc", R"("a\tb\rc")"},
        EscapeCase{"Nul", std::string("a\0b", 3), R"("a\0b")"},
        EscapeCase{"OtherControlCharacters", "\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
        EscapeCase{"C1ControlCharacter", "a\xc2\x85z", R"("a\u{85}z")"},
        EscapeCase{"BackticksKept", "expected `,`", R"("expected `,`")"},
        EscapeCase{"ApostropheKept", "it's", R"("it's")"},
        EscapeCase{"NonAsciiKept", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\xa6\x80",
                   "\"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\xa6\x80\""},
        EscapeCase{"InvalidUtf8BecomesReplacement",
                   "a\xff"
                   "b",
                   "\"a\xef\xbf\xbd"
                   "b\""},
        EscapeCase{
            "HintMessage",
            "#[ravelin] attribute can be used only with procedural macros\n\n  = hint: x\n",
            R"("#[ravelin] attribute can be used only with procedural macros\n\n  = hint: x\n")"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ravelin
