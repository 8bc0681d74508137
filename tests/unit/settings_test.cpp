// The settings parser: the argument grammar, the three errors and their spans, invisible
// groups seen through.
#include "src/settings/settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

namespace ravelin {
namespace {

using testing::SourceFixture;

constexpr Setting kUnwind = Setting::AssertUnwindSafe;
constexpr Setting kAllow = Setting::AllowNotMacro;
constexpr Setting kHack = Setting::ProcMacroHack;

// `settings` is compared as an ordered list. The order is fixed as unwind, allow, hack whatever
// the order in `args`: the row `Several` names hack first and still expects it last.
struct ParseCase {
  const char* name;
  const char* args;
  std::vector<Setting> settings;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& row) { return out << row.name; }

class ParsesSettings : public ::testing::TestWithParam<ParseCase> {};

// In `args`, `$(...)` stands for an invisible group. The ASSERT ends the test on a parse error, so
// `value()` is read only from a successful result.
TEST_P(ParsesSettings, IntoTheSettingsNamed) {
  SourceFixture fixture;
  Result<Settings> parsed = parse_settings(fixture.lex_invisible(GetParam().args));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  EXPECT_EQ(testing::settings_on(parsed.value()), GetParam().settings);
}

// Repeating a setting is accepted and lists it once. Invisible groups are flattened at each depth,
// and a comma inside one counts as a separator outside it: `$(allow_not_macro,) $()
// $(proc_macro_hack)` reads as `allow_not_macro, proc_macro_hack`, with the empty group adding
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Settings, ParsesSettings,
    ::testing::Values(
        ParseCase{"Empty", "", {}}, ParseCase{"One", "assert_unwind_safe", {kUnwind}},
        ParseCase{"TrailingComma", "assert_unwind_safe,", {kUnwind}},
        ParseCase{"Several",
                  "proc_macro_hack, assert_unwind_safe, allow_not_macro",
                  {kUnwind, kAllow, kHack}},
        ParseCase{"Repeated", "allow_not_macro, allow_not_macro", {kAllow}},
        ParseCase{"Invisible", "$(allow_not_macro)", {kAllow}},
        ParseCase{"InvisibleEach", "$(proc_macro_hack), $($(allow_not_macro)),", {kAllow, kHack}},
        ParseCase{"InvisibleCommaAndEmptyGroup",
                  "$(allow_not_macro,) $() $(proc_macro_hack)",
                  {kAllow, kHack}}),
    [](const auto& info) { return std::string(info.param.name); });

// `message` owns its text because some rows build it with `unknown()`, whose temporary result
// would leave a plain pointer dangling. `span` is the expected position as line:column text.
struct FailCase {
  const char* name;
  const char* args;
  std::string message;
  const char* span;
};

std::ostream& operator<<(std::ostream& out, const FailCase& row) { return out << row.name; }

class RejectsSettings : public ::testing::TestWithParam<FailCase> {};

// The error must carry both the exact message and the span of the tree where parsing stopped. The
// ASSERT comes first because `error()` has meaning only for a failed result.
TEST_P(RejectsSettings, AtTheOffendingTree) {
  SourceFixture fixture;
  Result<Settings> parsed = parse_settings(fixture.lex_invisible(GetParam().args));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message(), GetParam().message);
  EXPECT_EQ(fixture.span(parsed.error().span()), GetParam().span);
}

// Builds the complete message, so adding, renaming or reordering a setting in the parser's list
// means changing this text too.
std::string unknown(const std::string& name) {
  return "unknown setting `" + name +
         "`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`";
}

// `allow_not_macro` fills columns 1 to 15, so after a space the next tree starts at 17, and a
// doubled comma is also reported at 17, the second one. A name is checked before the comma after
// it: `foo bar` reports `foo`, not the missing comma. In `$(1)` the marker takes columns 1 and 2,
// so the literal is at 1:3. Parentheses the user wrote are not seen through, even inside an
// invisible group.
INSTANTIATE_TEST_SUITE_P(
    Settings, RejectsSettings,
    ::testing::Values(
        FailCase{"LeadingComma", ",assert_unwind_safe", "expected identifier", "1:1-1:2"},
        FailCase{"LoneComma", ",", "expected identifier", "1:1-1:2"},
        FailCase{"MissingComma", "allow_not_macro proc_macro_hack", "expected `,`", "1:17-1:32"},
        FailCase{"DoubleComma", "allow_not_macro,,proc_macro_hack", "expected identifier",
                 "1:17-1:18"},
        FailCase{"StringLiteral", "\"x\"", "expected identifier", "1:1-1:4"},
        FailCase{"GroupAfterIdentifierSpansWholeGroup", "allow_not_macro(x)", "expected `,`",
                 "1:16-1:19"},
        FailCase{"NoKeyValueForm", "allow_not_macro = true", "expected `,`", "1:17-1:18"},
        FailCase{"GroupIsNotAnIdentifier", "(allow_not_macro)", "expected identifier", "1:1-1:18"},
        FailCase{"UnknownBeforeMissingComma", "foo bar", unknown("foo"), "1:1-1:4"},
        FailCase{"FirstErrorEndsTheParse", "allow_not_macro, foo, 1", unknown("foo"), "1:18-1:21"},
        FailCase{"CaseSensitive", "Allow_Not_Macro", unknown("Allow_Not_Macro"), "1:1-1:16"},
        FailCase{"RawIdentifierKeepsPrefix", "r#allow_not_macro", unknown("r#allow_not_macro"),
                 "1:1-1:18"},
        FailCase{"Lifetime", "'a", "expected identifier", "1:1-1:3"},
        FailCase{"TrailingCommasAreOneAtMost", "allow_not_macro,,", "expected identifier",
                 "1:17-1:18"},
        // Errors inside an invisible group point at the tokens the user wrote.
        FailCase{"InvisibleLiteral", "$(1)", "expected identifier", "1:3-1:4"},
        FailCase{"InvisibleExpression", "$(allow_not_macro = true)", "expected `,`", "1:19-1:20"},
        FailCase{"InvisibleUnknown", "allow_not_macro, $(foo)", unknown("foo"), "1:20-1:23"},
        FailCase{"InvisibleParentheses", "$((allow_not_macro))", "expected identifier",
                 "1:3-1:20"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new `Settings` has nothing turned on. Setting the same one twice equals setting it once, and
// leaves the other two off.
TEST(Settings, SetTurnsOneOnAndIsSetTellsWhichAre) {
  Settings settings;
  EXPECT_FALSE(settings.is_set(kUnwind));
  EXPECT_FALSE(settings.is_set(kAllow));
  EXPECT_FALSE(settings.is_set(kHack));
  settings.set(kAllow);
  settings.set(kAllow);
  EXPECT_EQ(testing::settings_on(settings), (std::vector<Setting>{kAllow}));
  EXPECT_TRUE(settings.is_set(kAllow));
  EXPECT_FALSE(settings.is_set(kUnwind));
  EXPECT_FALSE(settings.is_set(kHack));
}

}  // namespace
}  // namespace ravelin
