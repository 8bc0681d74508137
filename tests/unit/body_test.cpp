// The wrapped body: exact tokens, spacing, delimiters and spans for each setting.
#include "src/lib/body.h"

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

// The seven top-level trees that open each expected output. The dump indents by two spaces per
// nesting level, so the strings below that belong inside the parenthesis group start with spaces.
// These trees are created rather than lexed, hence call_site instead of a source range.
const char* const kEntryPath =
    "Punct ':' Joint call_site\n"
    "Punct ':' Alone call_site\n"
    "Ident ravelin2 call_site\n"
    "Punct ':' Joint call_site\n"
    "Punct ':' Alone call_site\n"
    "Ident entry_point call_site\n"
    "Group Parenthesis call_site\n";

// The body of `{ x+1 }` keeps its source range 1:1-1:8: the braces fill columns 1 to 7 and the end
// is exclusive. The first `|` is Joint so that the pair prints as `||`.
const char* const kBareClosure =
    "  Punct '|' Joint call_site\n"
    "  Punct '|' Alone call_site\n"
    "  Group Brace 1:1-1:8\n"
    "    Ident x 1:3-1:4\n"
    "    Punct '+' Alone 1:4-1:5\n"
    "    Literal 1 1:5-1:6\n";

// The same closure one level deeper, because it becomes the argument of the wrapper's own
// parentheses.
const char* const kWrappedClosure =
    "  Punct ':' Joint call_site\n"
    "  Punct ':' Alone call_site\n"
    "  Ident std call_site\n"
    "  Punct ':' Joint call_site\n"
    "  Punct ':' Alone call_site\n"
    "  Ident panic call_site\n"
    "  Punct ':' Joint call_site\n"
    "  Punct ':' Alone call_site\n"
    "  Ident AssertUnwindSafe call_site\n"
    "  Group Parenthesis call_site\n"
    "    Punct '|' Joint call_site\n"
    "    Punct '|' Alone call_site\n"
    "    Group Brace 1:1-1:8\n"
    "      Ident x 1:3-1:4\n"
    "      Punct '+' Alone 1:4-1:5\n"
    "      Literal 1 1:5-1:6\n";

// Whatever the closure, the comma and the flag follow it at the first nesting level, as the call's
// second argument.
std::string expected(const char* closure, const char* flag) {
  return std::string(kEntryPath) + closure + "  Punct ',' Alone call_site\n" + "  Ident " + flag +
         " call_site\n";
}

struct BodyCase {
  const char* name;
  std::vector<Setting> settings;
  std::string description;
};

std::ostream& operator<<(std::ostream& out, const BodyCase& row) { return out << row.name; }

class GeneratesBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(GeneratesBody, ExactTokens) {
  SourceFixture fixture;
  const TokenStream body = fixture.lex("{ x+1 }");
  Settings settings;
  // The list is applied in row order, repeats included; each set only turns a bit on, so order and
  // repeats can't show in the output.
  for (Setting setting : GetParam().settings) settings.set(setting);

  const TokenStream output = gen_body(body[0], settings);
  EXPECT_EQ(fixture.describe(output), GetParam().description);
  // Two colons, `ravelin2`, two colons, `entry_point` and one group make seven. Settings change
  // only what is inside the group.
  EXPECT_EQ(output.size(), 7u);
  // The inputs are read, not changed.
  for (Setting setting : GetParam().settings) EXPECT_TRUE(settings.is_set(setting));
  EXPECT_EQ(fixture.describe(body),
            "Group Brace 1:1-1:8\n"
            "  Ident x 1:3-1:4\n"
            "  Punct '+' Alone 1:4-1:5\n"
            "  Literal 1 1:5-1:6\n");
}

INSTANTIATE_TEST_SUITE_P(
    Body, GeneratesBody,
    ::testing::Values(BodyCase{"NoSetting", {}, expected(kBareClosure, "false")},
                      BodyCase{"AssertUnwindSafe", {kUnwind}, expected(kWrappedClosure, "false")},
                      BodyCase{"ProcMacroHack", {kHack}, expected(kBareClosure, "true")},
                      BodyCase{"Both", {kUnwind, kHack}, expected(kWrappedClosure, "true")},
                      BodyCase{
                          "AllowNotMacroChangesNothing", {kAllow}, expected(kBareClosure, "false")},
                      BodyCase{"OrderAndRepeatsChangeNothing",
                               {kHack, kAllow, kUnwind, kHack, kUnwind},
                               expected(kWrappedClosure, "true")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Body, RendersAsTheRuntimeCall) {
  SourceFixture fixture;
  const TokenStream body = fixture.lex("{}");
  Settings settings;
  EXPECT_EQ(testing::print(gen_body(body[0], settings)),
            ":: ravelin2 :: entry_point (|| {} , false)");
  // Adding one bit to the same settings leaves the wrapper as the only difference between the two
  // printed calls.
  settings.set(kUnwind);
  EXPECT_EQ(testing::print(gen_body(body[0], settings)),
            ":: ravelin2 :: entry_point (:: std :: panic :: AssertUnwindSafe (|| {}) , false)");
}

TEST(Body, KeepsTheBodyTreeItself) {
  SourceFixture fixture;
  const TokenStream body = fixture.lex("{ body }");
  const TokenStream output = gen_body(body[0], Settings());
  // Index 6 is the argument group, after the six path tokens at 0 to 5.
  const TokenStream arguments = output[6].group()->stream();
  // Two bars, the body, the comma and the flag. This must hold before index 2 is read below.
  ASSERT_EQ(arguments.size(), 5u);
  // A rebuilt group with equal contents would print the same, so the origin is compared as well as
  // the span.
  EXPECT_EQ(arguments[2].origin(), body[0].origin());
  EXPECT_EQ(arguments[2].span(), body[0].span());
}

}  // namespace
}  // namespace ravelin
