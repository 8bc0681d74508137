// The expansion driver and the attribute entry: the decision table, error precedence,
// the rewritten item's spans, and the failure path's untouched item.
#include "src/lib/driver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fixture.h"
#include "host/compiler/abi.h"
#include "host/standalone/entry.h"

namespace ravelin {
namespace {

using testing::print;
using testing::SourceFixture;

// The text is compared whole, blank line and closing line feed included. The entry test for a
// rejected plain function spells the same text again in escaped form, so a change of wording has
// to be made in both places.
constexpr const char* kNotAMacro =
    "#[ravelin] attribute can be used only with procedural macros\n\n  = hint: if you are really "
    "sure that #[ravelin] should be applied to this exact function, use "
    "#[ravelin(allow_not_macro)]\n";
constexpr const char* kOnlyFunctions = "`#[ravelin]` can be applied only to functions";
// The order of the setting names is part of the expected text, so adding, dropping or reordering a
// setting in the message makes each case that uses this constant fail.
constexpr const char* kUnknownFoo =
    "unknown setting `foo`, expected one of `assert_unwind_safe`, `allow_not_macro`, "
    "`proc_macro_hack`";

// One row of the success table. `args` and `item` are Rust source in which `$(...)` stands for a
// group with invisible delimiters. `output` is the printed form of the whole result, in which such
// a group shows only its contents, so `$(1 + 1) * 2` is expected as `1 + 1 * 2`.
struct RewriteCase {
  const char* name;
  const char* args;
  const char* item;
  const char* output;
};

// GoogleTest uses this operator to show the parameter of a case. Without it the row would be
// reported as raw bytes, mostly pointers, instead of by its name.
std::ostream& operator<<(std::ostream& out, const RewriteCase& row) { return out << row.name; }

class Rewrites : public ::testing::TestWithParam<RewriteCase> {};

// Compares text only, so it says nothing about spans or about which trees were reused. The
// `Driver` tests further down check those through origins and descriptions.
TEST_P(Rewrites, Item) {
  SourceFixture fixture;
  // Both sources are lexed inside one argument list, and C++ leaves the order of the two calls
  // open. No expectation here depends on it, because the printed output carries no positions.
  Result<TokenStream> output =
      impl_ravelin(fixture.lex_invisible(GetParam().args), fixture.lex_invisible(GetParam().item));
  // This has to be an ASSERT, since the next line reads the value. The streamed part is evaluated
  // only when the check fails, so `error()` is not called on a success.
  ASSERT_TRUE(output.ok()) << output.error().message();
  EXPECT_EQ(print(output.value()), GetParam().output);
}

// `flag` must be a string literal, because the macro relies on the compiler joining adjacent
// literals. `WRAPPED("false")` ends in `, false) }`. It gives the whole new body for a received `{
// body }`, and it can follow a signature literal directly, with no operator between them.
#define WRAPPED(flag) \
  "{ :: ravelin2 :: entry_point (:: std :: panic :: AssertUnwindSafe (|| { body }) , " flag ") }"
// The same body without the `AssertUnwindSafe` call: the closure is then the first argument of
// `entry_point` itself. The two macros differ in nothing else, so choosing one in a row states
// whether wrapping is expected.
#define BARE(flag) "{ :: ravelin2 :: entry_point (|| { body } , " flag ") }"

// Where inner attributes meet invisible groups, only the body's own top level counts. `#![a] let x
// = $(1 + 1) * 2;` has such a group there, so `#![a]` is copied to the front and also stays in the
// nested block. In `#![a] g($(1 + 1) * 2);` the group sits inside the parentheses of `g`, so the
// attribute is moved and no extra block appears. The lambda at the end turns `name` into the test
// name, which GoogleTest requires to be unique in the suite and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Driver, Rewrites,
    ::testing::Values(
        // A procedural macro is always wrapped; the flag follows proc_macro_hack.
        RewriteCase{"ProcMacro", "", "#[proc_macro] pub fn m(i: T) -> T { body }",
                    "#[proc_macro] pub fn m (i : T) -> T " WRAPPED("false")},
        RewriteCase{"ProcMacroDerive", "",
                    "#[proc_macro_derive(Name, attributes(x))] fn m() { body }",
                    "#[proc_macro_derive (Name , attributes (x))] fn m () " WRAPPED("false")},
        RewriteCase{"ProcMacroAttribute", "", "#[proc_macro_attribute] fn m() { body }",
                    "#[proc_macro_attribute] fn m () " WRAPPED("false")},
        RewriteCase{"ProcMacroWithRedundantSetting", "assert_unwind_safe",
                    "#[proc_macro] fn m() { body }", "#[proc_macro] fn m () " WRAPPED("false")},
        RewriteCase{"ProcMacroWithHackArgument", "proc_macro_hack", "#[proc_macro] fn m() { body }",
                    "#[proc_macro] fn m () " WRAPPED("true")},
        RewriteCase{"ProcMacroWithHackAttribute", "",
                    "#[proc_macro_hack] #[proc_macro] fn m() { body }",
                    "#[proc_macro_hack] #[proc_macro] fn m () " WRAPPED("true")},
        // A hack macro, from its attribute or an argument, is allowed and flagged.
        RewriteCase{"HackAttribute", "", "#[proc_macro_hack] fn f() { body }",
                    "#[proc_macro_hack] fn f () " BARE("true")},
        RewriteCase{"HackAttributePath", "", "#[proc_macro_hack::proc_macro_hack] fn f() { body }",
                    "#[proc_macro_hack :: proc_macro_hack] fn f () " BARE("true")},
        RewriteCase{"HackAttributeWithUnwindSetting", "assert_unwind_safe",
                    "#[proc_macro_hack] fn f() { body }",
                    "#[proc_macro_hack] fn f () " WRAPPED("true")},
        RewriteCase{"HackArgument", "proc_macro_hack", "fn f() { body }", "fn f () " BARE("true")},
        // allow_not_macro alone lets a plain function through, unflagged.
        RewriteCase{"AllowNotMacro", "allow_not_macro", "fn f() { body }",
                    "fn f () " BARE("false")},
        RewriteCase{"AllowNotMacroWithUnwind", "allow_not_macro, assert_unwind_safe",
                    "fn f() { body }", "fn f () " WRAPPED("false")},
        RewriteCase{"NotAFunctionIsNotChecked", "allow_not_macro", "struct S { x: u8 }",
                    "struct S { :: ravelin2 :: entry_point (|| { x : u8 } , false) }"},
        // Brace groups in the signature stay there.
        RewriteCase{"BraceGroupInReturnType", "", "#[proc_macro] fn m() -> Ts<{ 0 }> { body }",
                    "#[proc_macro] fn m () -> Ts < { 0 } > " WRAPPED("false")},
        RewriteCase{"BraceGroupInWhereClause", "allow_not_macro",
                    "fn f<const N: usize>() where [(); { N }]: Sized { body }",
                    "fn f < const N : usize > () where [() ; { N }] : Sized " BARE("false")},
        // What a `macro_rules!` hands over in invisible groups.
        RewriteCase{"InvisibleBody", "", "#[proc_macro] fn m() $({ body })",
                    "#[proc_macro] fn m () " WRAPPED("false")},
        RewriteCase{"InvisibleAttribute", "", "#[$(proc_macro)] fn m() { body }",
                    "#[proc_macro] fn m () " WRAPPED("false")},
        RewriteCase{"InvisibleSettings", "$(allow_not_macro), $(proc_macro_hack)",
                    "fn f() { body }", "fn f () " BARE("true")},
        // Inner attributes move to the front of the new body.
        RewriteCase{
            "InnerAttribute", "", "#[proc_macro] fn m() { #![allow(unused)] body }",
            "#[proc_macro] fn m () { #! [allow (unused)] :: ravelin2 :: entry_point (:: std "
            ":: panic :: AssertUnwindSafe (|| { body }) , false) }"},
        RewriteCase{
            "InnerDocComment", "allow_not_macro", "fn f() {\n//! Doc.\nbody }",
            "fn f () { # ! [doc = \" Doc.\"] :: ravelin2 :: entry_point (|| { body } , false) }"},
        RewriteCase{
            "ManyInnerAttributes", "allow_not_macro",
            "fn f() { #![a] #![b] #![c] #![d] #![e] #![f] body }",
            "fn f () { #! [a] #! [b] #! [c] #! [d] #! [e] #! [f] :: ravelin2 :: entry_point "
            "(|| { body } , false) }"},
        RewriteCase{"OnlyInnerAttributes", "allow_not_macro", "fn f() { #![a] #![b] }",
                    "fn f () { #! [a] #! [b] :: ravelin2 :: entry_point (|| {} , false) }"},
        RewriteCase{"InnerAttributesOfAnInvisibleBody", "allow_not_macro",
                    "fn f() $({ #![a] body })",
                    "fn f () { #! [a] :: ravelin2 :: entry_point (|| { body } , false) }"},
        RewriteCase{"OuterAttributeInBodyStays", "allow_not_macro", "fn f() { #[a] body }",
                    "fn f () { :: ravelin2 :: entry_point (|| { #[a] body } , false) }"},
        RewriteCase{"InnerAttributeAfterAStatementStays", "allow_not_macro", "fn f() { x; #![a] }",
                    "fn f () { :: ravelin2 :: entry_point (|| { x ; #! [a] } , false) }"},
        RewriteCase{"PoundBangWithoutBrackets", "allow_not_macro", "fn f() { #!(a) }",
                    "fn f () { :: ravelin2 :: entry_point (|| { #! (a) } , false) }"},
        // An invisible group among the trees after them would not survive the
        // rebuilt body, so the body stays whole inside a block of its own.
        RewriteCase{"InvisibleGroupAfterInnerAttributes", "allow_not_macro",
                    "fn f() { #![a] let x = $(1 + 1) * 2; }",
                    "fn f () { #! [a] :: ravelin2 :: entry_point (|| { { #! [a] let x = 1 + 1 * "
                    "2 ; } } , false) }"},
        RewriteCase{"InvisibleGroupAsLastTreeAfterInnerAttributes", "allow_not_macro",
                    "fn f() { #![a] #![b] $(x) }",
                    "fn f () { #! [a] #! [b] :: ravelin2 :: entry_point (|| { { #! [a] #! [b] x } "
                    "} , false) }"},
        RewriteCase{"InvisibleGroupInsideAGroupAfterInnerAttributes", "allow_not_macro",
                    "fn f() { #![a] g($(1 + 1) * 2); }",
                    "fn f () { #! [a] :: ravelin2 :: entry_point (|| { g (1 + 1 * 2) ; } , "
                    "false) }"},
        RewriteCase{"InvisibleGroupWithoutInnerAttributes", "allow_not_macro",
                    "fn f() { let x = $(1 + 1) * 2; }",
                    "fn f () { :: ravelin2 :: entry_point (|| { let x = 1 + 1 * 2 ; } , false) }"},
        RewriteCase{
            "DocCommentsAndGenerics", "",
            "/// Doc.\n#[proc_macro]\npub fn m<T>(t: T) -> T where T: Copy { body }",
            "#[doc = \" Doc.\"] #[proc_macro] pub fn m < T > (t : T) -> T where T : Copy " WRAPPED(
                "false")}),
    [](const auto& info) { return std::string(info.param.name); });

#undef WRAPPED
#undef BARE

// One row of the failure table. `message` is the full text, not a fragment. A region in `span`
// reads line:column to line:column, counted from 1 with the end column exclusive, so `foo` at the
// start of a source is `1:1-1:4`.
struct FailCase {
  const char* name;
  const char* args;
  const char* item;
  const char* message;
  // Where the error points: "call_site", or a region of the arguments or the item.
  const char* span;
};

std::ostream& operator<<(std::ostream& out, const FailCase& row) { return out << row.name; }

class Rejects : public ::testing::TestWithParam<FailCase> {};

TEST_P(Rejects, WithTheFirstError) {
  SourceFixture fixture;
  const TokenStream args = fixture.lex_invisible(GetParam().args);
  const TokenStream item = fixture.lex_invisible(GetParam().item);
  Result<TokenStream> output = impl_ravelin(args, item);
  // The failure text prints the stream that should not have been produced. It is evaluated only if
  // the expansion succeeded, so `value()` is not called on an error.
  ASSERT_FALSE(output.ok()) << print(output.value());
  EXPECT_EQ(output.error().message(), GetParam().message);
  EXPECT_EQ(fixture.span(output.error().span()), GetParam().span);
}

// Precedence is shown by rows with two errors at once: `foo` with `struct S;` reports the item,
// while `foo` with `fn f() {}` reports the setting. A brace group that is not the last tree does
// not count as a body, as the const type and the trailing `struct S;` show. For the missing comma,
// `allow_not_macro` fills columns 1 to 15 and a space follows, so the 18 characters of the next
// setting give `1:17-1:35`.
INSTANTIATE_TEST_SUITE_P(
    Driver, Rejects,
    ::testing::Values(
        FailCase{"PlainFunction", "", "fn f() {}", kNotAMacro, "call_site"},
        FailCase{"UnwindSettingDoesNotAllow", "assert_unwind_safe", "fn f() {}", kNotAMacro,
                 "call_site"},
        FailCase{"NestedProcMacroNotSeen", "", "#[cfg_attr(x, proc_macro)] fn f() {}", kNotAMacro,
                 "call_site"},
        FailCase{"RawProcMacroNotSeen", "", "#[r#proc_macro] fn f() {}", kNotAMacro, "call_site"},
        // Item error before argument error before the macro check.
        FailCase{"ItemBeforeArguments", "foo", "struct S;", kOnlyFunctions, "call_site"},
        FailCase{"MalformedAttributeBeforeArguments", ",", "#(x) fn f() {}", "expected `[`",
                 "1:2-1:5"},
        FailCase{"ArgumentsBeforeMacroCheck", "foo", "fn f() {}", kUnknownFoo, "1:1-1:4"},
        FailCase{"UnknownSettingOnProcMacro", "foo", "#[proc_macro] fn m() {}", kUnknownFoo,
                 "1:1-1:4"},
        FailCase{"MissingCommaOnProcMacro", "allow_not_macro assert_unwind_safe",
                 "#[proc_macro] fn m() {}", "expected `,`", "1:17-1:35"},
        FailCase{"BraceGroupInConstType", "allow_not_macro", "pub const C: Foo<{ 1 }> = Foo;",
                 kOnlyFunctions, "call_site"},
        FailCase{"TreeAfterTheBody", "allow_not_macro", "fn f() { body } struct S;", kOnlyFunctions,
                 "call_site"},
        FailCase{"InvisibleSettingUnknown", "$(foo)", "#[proc_macro] fn m() {}", kUnknownFoo,
                 "1:3-1:6"}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows single trees instead of printed text. An equal origin shows that a received tree was
// passed on, and `kNoOrigin` marks one that the driver built.
TEST(Driver, RewrittenItemKeepsReceivedSpansAndPutsNewBracesAtTheCallSite) {
  SourceFixture fixture;
  const TokenStream item =
      fixture.lex("#[proc_macro]\npub fn m(input: TokenStream) -> TokenStream { body }");
  Result<TokenStream> output = impl_ravelin(TokenStream(), item);
  ASSERT_TRUE(output.ok());
  // Refers into `output`, which therefore has to stay alive and unchanged for the rest of the
  // test.
  const TokenStream& trees = output.value();

  // `#`, `[proc_macro]`, seven signature trees, the new body.
  ASSERT_EQ(trees.size(), 10u);
  // Trees 0 to 8 are all that comes before the body. The origin ties each one to its received
  // tree, and the description also compares the spans and the contents of nested groups.
  for (std::size_t index = 0; index < 9; ++index) {
    EXPECT_EQ(trees[index].origin(), item[index].origin()) << "tree " << index;
    EXPECT_EQ(fixture.describe(trees[index]), fixture.describe(item[index])) << "tree " << index;
  }
  // An ASSERT, because the lines below open this tree as a group.
  ASSERT_TRUE(trees[9].is_group(Delimiter::Brace));
  EXPECT_EQ(fixture.span(trees[9].span()), "call_site");
  EXPECT_EQ(trees[9].origin(), kNoOrigin);

  // The received body survives whole inside the closure.
  const TokenStream wrapped = trees[9].group()->stream();
  // A printed `::` is two punctuation trees, which gives the indices. In `:: ravelin2 ::
  // entry_point (...)` the call's group is tree 6, and in `:: std :: panic :: AssertUnwindSafe
  // (...)` it is tree 9. Inside that, the two bars of the closure are trees 0 and 1 and its braces
  // are tree 2. Another path in the generated code would shift these numbers.
  const TokenStream unwind_safe = wrapped[6].group()->stream().operator[](9).group()->stream();
  EXPECT_EQ(fixture.describe(unwind_safe[2]),
            "Group Brace 2:45-2:53\n"
            "  Ident body 2:47-2:51\n");
  // With no inner attributes to take out, the received group itself becomes the closure's block,
  // so its origin is kept along with its span.
  EXPECT_EQ(unwind_safe[2].origin(), item[9].origin());
}

// Covers the case where the closure's block cannot be the received group, because the inner
// attributes have been taken out of it and the remaining trees need a new one.
TEST(Driver, RebuiltBodyKeepsTheReceivedSpanAndInnerAttributesTheirOwn) {
  SourceFixture fixture;
  const TokenStream item = fixture.lex("#[proc_macro]\nfn m() { #![allow(x)] body }");
  Result<TokenStream> output = impl_ravelin(TokenStream(), item);
  ASSERT_TRUE(output.ok());
  // Tree 5 is the body: `#`, `[proc_macro]`, `fn`, `m` and `()` come before it.
  const TokenStream body = output.value()[5].group()->stream();
  EXPECT_EQ(fixture.describe(body[0]) + fixture.describe(body[1]) + fixture.describe(body[2]),
            "Punct '#' Joint 2:10-2:11\n"
            "Punct '!' Alone 2:11-2:12\n"
            "Group Bracket 2:12-2:22\n"
            "  Ident allow 2:13-2:18\n"
            "  Group Parenthesis 2:18-2:21\n"
            "    Ident x 2:19-2:20\n");
  const TokenStream received = item[5].group()->stream();
  // `#`, `!` and the bracket group are moved rather than made again, so each keeps the origin it
  // had inside the received body.
  for (std::size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(body[index].origin(), received[index].origin()) << "tree " << index;
  }
  // The three attribute trees in front push the call's group from index 6 to 9. The second 9 is
  // the group after `AssertUnwindSafe`, as in the test above.
  const TokenStream unwind_safe = body[9].group()->stream().operator[](9).group()->stream();
  EXPECT_EQ(fixture.describe(unwind_safe[2]),
            "Group Brace 2:8-2:29\n"
            "  Ident body 2:23-2:27\n");
  // The new block borrows the span of the received braces, `2:8-2:29`, although it holds only
  // `body`. The origin shows that it is nevertheless a new group.
  EXPECT_EQ(unwind_safe[2].origin(), kNoOrigin);
}

// The counterpart of the rebuilt body: the closure gets a new outer block, and the received group
// goes inside it unopened. The attributes are then found twice, at the front of the function body
// and inside the received group.
TEST(Driver, BodyWithInvisibleGroupAfterInnerAttributesStaysWhole) {
  SourceFixture fixture;
  const TokenStream item = fixture.lex_invisible("#[proc_macro]\nfn m() { #![allow(x)] $(y) }");
  Result<TokenStream> output = impl_ravelin(TokenStream(), item);
  ASSERT_TRUE(output.ok());
  const TokenStream body = output.value()[5].group()->stream();
  const TokenStream received = item[5].group()->stream();
  // The copies at the front carry the same origins as the trees that remain inside the received
  // body.
  for (std::size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(body[index].origin(), received[index].origin()) << "tree " << index;
  }
  const TokenStream unwind_safe = body[9].group()->stream().operator[](9).group()->stream();
  // Unlike the rebuilt block, this one has no received braces to stand for, so it takes the call
  // site as its span.
  const TokenTree& block = unwind_safe[2];
  EXPECT_EQ(fixture.span(block.span()), "call_site");
  EXPECT_EQ(block.origin(), kNoOrigin);
  const TokenStream whole = block.group()->stream();
  ASSERT_EQ(whole.size(), 1u);
  // The origin of the whole group is what keeps the invisible group intact. The description below
  // confirms it with the `Group None` line, which printed text could not show. That span starts at
  // the parenthesis, one column after the `$`.
  EXPECT_EQ(whole[0].origin(), item[5].origin());
  EXPECT_EQ(fixture.describe(whole[0]),
            "Group Brace 2:8-2:29\n"
            "  Punct '#' Joint 2:10-2:11\n"
            "  Punct '!' Alone 2:11-2:12\n"
            "  Group Bracket 2:12-2:22\n"
            "    Ident allow 2:13-2:18\n"
            "    Group Parenthesis 2:18-2:21\n"
            "      Ident x 2:19-2:20\n"
            "  Group None 2:24-2:27\n"
            "    Ident y 2:25-2:26\n");
}

// What the C entry, the path that rustc's calls take, gives for `args` and
// `item`.
TokenStream entry(const TokenStream& args, const TokenStream& item) {
  standalone::Expansion expansion = standalone::expand(args, item);
  // A rejected item also has to arrive with the OK status, since its error travels in the stream
  // as `compile_error!`. The check is an EXPECT because GoogleTest's ASSERT macros return without
  // a value and cannot be used in a function that returns a stream.
  EXPECT_EQ(expansion.status, RAVELIN_STATUS_OK) << expansion.message;
  // The move is spelled out because a member of a local object is not moved implicitly on return;
  // without it the stream would be copied.
  return std::move(expansion.output);
}

// Runs a case that the driver table also holds, this time through the entry, so a difference
// between the two points at the conversion on the way in or out.
TEST(Entry, SuccessReturnsTheDriversStream) {
  SourceFixture fixture;
  const TokenStream output = entry(fixture.lex(""), fixture.lex("#[proc_macro] fn m() { body }"));
  EXPECT_EQ(
      print(output),
      "#[proc_macro] fn m () { :: ravelin2 :: entry_point (:: std :: panic :: AssertUnwindSafe (|| "
      "{ body }) , false) }");
}

// A row without a message: these cases check where the error points and what surrounds it, while
// the wording is left to the driver's failure table.
struct EntryFailCase {
  const char* name;
  const char* args;
  const char* item;
  const char* error_span;
};

std::ostream& operator<<(std::ostream& out, const EntryFailCase& row) { return out << row.name; }

class EntryFails : public ::testing::TestWithParam<EntryFailCase> {};

// Splits the output at the item's length. The front must be the item with its origins unchanged,
// and the rest must be the error.
TEST_P(EntryFails, WithTheItemAsReceivedThenTheCompileError) {
  SourceFixture fixture;
  const TokenStream item = fixture.lex(GetParam().item);
  const TokenStream output = entry(fixture.lex(GetParam().args), item);

  // The three extra trees are `compile_error`, `!` and the brace group. The loops below index by
  // the item's size, so the length has to be right before they run.
  ASSERT_EQ(output.size(), item.size() + 3);
  TokenStream front;
  for (std::size_t index = 0; index < item.size(); ++index) {
    front.push(output[index]);
    EXPECT_EQ(output[index].origin(), item[index].origin()) << "tree " << index;
  }
  EXPECT_EQ(fixture.describe(front), fixture.describe(item));

  // Held as a `std::string` so that it can be joined to a literal with `+`, which two character
  // pointers do not allow.
  const std::string span = GetParam().error_span;
  TokenStream error;
  for (std::size_t index = item.size(); index < output.size(); ++index) error.push(output[index]);
  const std::string description = fixture.describe(error);
  // Takes the first line of the description with its line feed. If there were none, `npos + 1`
  // would wrap to 0 and the empty result would fail the comparison.
  EXPECT_EQ(description.substr(0, description.find('\n') + 1),
            "Ident compile_error " + span + "\n");
  // The loop sees only the top-level trees, so the literal inside the braces is checked separately
  // on the next line.
  for (const TokenTree& tree : error) EXPECT_EQ(fixture.span(tree.span()), span);
  EXPECT_EQ(fixture.span(error[2].group()->stream()[0].span()), span);
}

// The item comes back even when it could not be parsed: `#(x) fn f() {}` is returned in full ahead
// of the error about its own second tree.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryFails,
    ::testing::Values(
        EntryFailCase{"NotAMacro", "", "/// Doc.\nfn f(x: u8) -> u8 { x + 1 }", "call_site"},
        EntryFailCase{"UnknownSetting", "foo", "#[proc_macro] fn m() { body }", "1:1-1:4"},
        EntryFailCase{"NoBody", "", "#[proc_macro] fn m();", "call_site"},
        EntryFailCase{"MalformedAttribute", "", "#(x) fn f() {}", "1:2-1:5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The doubled backslashes are meant: the message's line feeds are escaped in the generated
// literal, so the print shows a backslash and an `n` instead of breaking the line.
TEST(Entry, FailureRendersAsItemThenCompileError) {
  SourceFixture fixture;
  const TokenStream output = entry(fixture.lex(""), fixture.lex("fn f() { body }"));
  EXPECT_EQ(print(output),
            "fn f () { body } compile_error ! { \"#[ravelin] attribute can be used only with "
            "procedural macros\\n\\n  = hint: if you are really sure that #[ravelin] should be "
            "applied to this exact function, use #[ravelin(allow_not_macro)]\\n\" }");
}

}  // namespace
}  // namespace ravelin
