// The C entry over a fake host: what crosses, in which form, and every failure status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/compiler/abi.h"

namespace {

// Plays the Rust host: hands out records, answers content requests, and
// writes the emitted nodes down as text.
class FakeHost {
 public:
  // The callbacks are static and get the object back through the context pointer. That pointer is
  // fixed here, so a copied or moved fake would still call into the old object.
  FakeHost() { host_ = {this, &FakeHost::group_contents, &FakeHost::emit}; }

  // Value initialization zeroes the fields this kind doesn't use. The text is borrowed, not
  // copied, so it must outlive the record; the tests pass string literals.
  static ravelin_tree ident(std::uint32_t handle, const char* text) {
    ravelin_tree tree{};
    tree.handle = handle;
    tree.kind = RAVELIN_KIND_IDENT;
    tree.text = text;
    tree.text_len = std::strlen(text);
    return tree;
  }
  static ravelin_tree punct(std::uint32_t handle, char ch, std::uint8_t spacing) {
    ravelin_tree tree{};
    tree.handle = handle;
    tree.kind = RAVELIN_KIND_PUNCT;
    tree.punct_char = static_cast<std::uint32_t>(ch);
    tree.spacing = spacing;
    return tree;
  }
  // The record carries no contents. They are looked up by handle when requested, so a group
  // without a set_contents entry fails if it is asked for.
  static ravelin_tree group(std::uint32_t handle, std::uint8_t delimiter) {
    ravelin_tree tree{};
    tree.handle = handle;
    tree.kind = RAVELIN_KIND_GROUP;
    tree.delimiter = delimiter;
    return tree;
  }

  static ravelin_tree literal(std::uint32_t handle, const char* text) {
    ravelin_tree tree = ident(handle, text);
    tree.kind = RAVELIN_KIND_LITERAL;
    return tree;
  }

  // Returned by mutable reference so that a row can null a callback before the expansion.
  ravelin_host& host() { return host_; }
  // Replaces earlier contents of the same group, which is how tests override what macro_item
  // registered. Replacing them also invalidates the pointers already handed out for that group.
  void set_contents(std::uint32_t group, std::vector<ravelin_tree> trees) {
    contents_[group] = std::move(trees);
  }
  // Fails each contents request that fail_call has not already claimed, while emit keeps working.
  void fail_contents() { contents_status_ = RAVELIN_STATUS_HOST_FAILED; }
  // Lists are then handed out whole, even when the request asked for fewer trees.
  void ignore_limit() { ignore_limit_ = true; }
  void fail_emit() { emit_status_ = RAVELIN_STATUS_HOST_FAILED; }
  // Call `call` (from 1, contents and emit alike) returns `status`.
  void fail_call(std::size_t call, int32_t status) {
    // Calls are counted from 1, so the initial 0 matches no call and means no planned failure.
    failing_call_ = call;
    failing_status_ = status;
  }
  // Contents requests for `group` are answered with those of `other`.
  void answer_with(std::uint32_t group, std::uint32_t other) { answers_[group] = other; }
  // Contents requests are answered with a length but no trees.
  void answer_without_data() { without_data_ = true; }

  // Counters, logs and emitted text are not reset here, so a test that checks them uses a new fake
  // for its expansion.
  int32_t expand(const std::vector<ravelin_tree>& args, const std::vector<ravelin_tree>& item) {
    return ravelin_expand(&host_, args.data(), args.size(), item.data(), item.size(), message_,
                          sizeof message_);
  }
  std::size_t calls() const { return calls_; }

  // Each request: the group, and `first N` when it asked for a prefix.
  const std::vector<std::string>& fetched() const { return fetched_; }
  const std::string& emitted() const { return emitted_; }
  // Reads up to the terminator. The buffer starts zeroed, so it is an empty string until something
  // is written.
  std::string message() const { return message_; }

 private:
  static int32_t group_contents(void* context, std::uint32_t group, std::size_t limit,
                                ravelin_tree_list* out) {
    auto& self = *static_cast<FakeHost*>(context);
    // Logged before any failure is decided, so a refused request shows up too. A limit of SIZE_MAX
    // stands for no limit and is logged as the bare group number.
    self.fetched_.push_back(std::to_string(group) +
                            (limit == SIZE_MAX ? "" : " first " + std::to_string(limit)));
    // The count is shared with emit and rises even for a failing call, so calls() names the last
    // call made. The planned failure comes before the general one.
    if (++self.calls_ == self.failing_call_) return self.failing_status_;
    if (self.contents_status_ != RAVELIN_STATUS_OK) return self.contents_status_;
    if (self.without_data_) {
      *out = {nullptr, 1};
      return RAVELIN_STATUS_OK;
    }
    // The redirect comes after logging, so fetched() shows the group that was asked for and not
    // the one that answered.
    const auto answer = self.answers_.find(group);
    if (answer != self.answers_.end()) group = answer->second;
    // As the Rust host does, a group it never handed out is a failure.
    const auto found = self.contents_.find(group);
    if (found == self.contents_.end()) return RAVELIN_STATUS_HOST_FAILED;
    // A reference into the map, not a copy: the pointer handed out below has to stay valid after
    // this function returns.
    const std::vector<ravelin_tree>& trees = found->second;
    *out = {trees.data(), self.ignore_limit_ ? trees.size() : std::min(trees.size(), limit)};
    return RAVELIN_STATUS_OK;
  }

  // One line per node: `origin N` or the created tree's parts, `@span`.
  static int32_t emit(void* context, const ravelin_node* nodes, std::size_t len) {
    auto& self = *static_cast<FakeHost*>(context);
    // Emit takes its number from the same sequence as the contents requests, so fail_call can
    // target it as well.
    if (++self.calls_ == self.failing_call_) return self.failing_status_;
    if (self.emit_status_ != RAVELIN_STATUS_OK) return self.emit_status_;
    for (std::size_t index = 0; index < len; ++index) {
      const ravelin_node& node = nodes[index];
      std::string line;
      // A nonzero origin marks a tree the host handed out earlier. It is tested first because such
      // a node is identified by its handle alone, whatever its other fields hold.
      if (node.origin != 0) {
        line = "origin " + std::to_string(node.origin);
      } else if (node.kind == RAVELIN_KIND_GROUP) {
        // Nodes arrive as one flat array with a group ahead of its children. The count covers
        // direct children only: `group 0 of 3` is two bars and the body, however much the body
        // holds.
        line = "group " + std::to_string(node.delimiter) + " of " + std::to_string(node.children);
      } else if (node.kind == RAVELIN_KIND_PUNCT) {
        line = std::string("punct ") + static_cast<char>(node.punct_char) +
               (node.spacing == RAVELIN_SPACING_JOINT ? " joint" : " alone");
      } else {
        // Node text comes with a length, so the string is built from both and doesn't rely on a
        // terminator.
        line = (node.kind == RAVELIN_KIND_IDENT ? "ident " : "literal ") +
               std::string(node.text, node.text_len);
      }
      // The span is the handle of the tree whose position is used; created nodes without one show
      // `@0`.
      self.emitted_ += line + " @" + std::to_string(node.span) + "\n";
    }
    return RAVELIN_STATUS_OK;
  }

  // Mutable through host(), and passed by address to each expansion.
  ravelin_host host_;
  std::map<std::uint32_t, std::vector<ravelin_tree>> contents_;
  int32_t contents_status_ = RAVELIN_STATUS_OK;
  bool ignore_limit_ = false;
  int32_t emit_status_ = RAVELIN_STATUS_OK;
  std::size_t calls_ = 0;
  std::size_t failing_call_ = 0;
  int32_t failing_status_ = RAVELIN_STATUS_OK;
  std::map<std::uint32_t, std::uint32_t> answers_;
  bool without_data_ = false;
  std::vector<std::string> fetched_;
  std::string emitted_;
  char message_[256] = {};
};

// `#[proc_macro] fn m() {}`: handles 1 to 6, the attribute's path is 7.
std::vector<ravelin_tree> macro_item(FakeHost& fake, const char* attribute = "proc_macro") {
  // Only groups 2 and 6 get contents. Group 5, the parameter list, has none, so an expansion that
  // looked inside it would fail. Call this before overriding 2 or 6, because it sets both again.
  fake.set_contents(2, {FakeHost::ident(7, attribute)});
  fake.set_contents(6, {});
  return {FakeHost::punct(1, '#', RAVELIN_SPACING_ALONE),
          FakeHost::group(2, RAVELIN_DELIMITER_BRACKET),
          FakeHost::ident(3, "fn"),
          FakeHost::ident(4, "m"),
          FakeHost::group(5, RAVELIN_DELIMITER_PARENTHESIS),
          FakeHost::group(6, RAVELIN_DELIMITER_BRACE)};
}

TEST(CEntry, ReceivedTreesGoBackByOriginAndCreatedOnesByParts) {
  FakeHost fake;
  ASSERT_EQ(fake.expand({}, macro_item(fake)), RAVELIN_STATUS_OK) << fake.message();
  // Trees 1 to 5 return by origin; the body becomes a new group. Its 7 children are six path
  // tokens and the argument group, whose 12 are nine path tokens, the wrapper's parentheses, the
  // comma and the flag. The received body, origin 6, sits whole inside the closure.
  EXPECT_EQ(fake.emitted(),
            "origin 1 @1\norigin 2 @2\norigin 3 @3\norigin 4 @4\norigin 5 @5\n"
            "group 1 of 7 @0\n"
            "punct : joint @0\npunct : alone @0\nident ravelin2 @0\n"
            "punct : joint @0\npunct : alone @0\nident entry_point @0\n"
            "group 0 of 12 @0\n"
            "punct : joint @0\npunct : alone @0\nident std @0\n"
            "punct : joint @0\npunct : alone @0\nident panic @0\n"
            "punct : joint @0\npunct : alone @0\nident AssertUnwindSafe @0\n"
            "group 0 of 3 @0\npunct | joint @0\npunct | alone @0\norigin 6 @6\n"
            "punct , alone @0\nident false @0\n");
}

TEST(CEntry, OnlyTheFirstTreeOfTheBracketsAndOfTheBodyIsFetched) {
  FakeHost fake;
  ASSERT_EQ(fake.expand({}, macro_item(fake)), RAVELIN_STATUS_OK) << fake.message();
  // One tree from the brackets shows the attribute's name and one from the body shows whether an
  // inner attribute may start. The empty body still costs a request, and the parameter group is
  // not read at all.
  EXPECT_EQ(fake.fetched(), (std::vector<std::string>{"2 first 1", "6 first 1"}));
}

TEST(CEntry, AnInvisiblePathIsFetchedOneTreeAtATime) {
  FakeHost fake;
  std::vector<ravelin_tree> item = macro_item(fake);
  // Overrides the brackets from macro_item: the path now sits inside a group with no visible
  // delimiters, which has to be looked through.
  fake.set_contents(2, {FakeHost::group(7, RAVELIN_DELIMITER_NONE)});
  fake.set_contents(7, {FakeHost::ident(8, "proc_macro"), FakeHost::ident(9, "x")});
  ASSERT_EQ(fake.expand({}, item), RAVELIN_STATUS_OK) << fake.message();
  // Group 2 yields group 7, whose first tree already gives the name, so tree 9 is never handed
  // over.
  EXPECT_EQ(fake.fetched(), (std::vector<std::string>{"2 first 1", "7 first 1", "6 first 1"}));
  // Each of these two lines is 12 characters long, hence 24. The brackets go back as one received
  // tree, with the invisible group still inside.
  EXPECT_EQ(fake.emitted().substr(0, 24), "origin 1 @1\norigin 2 @2\n");
}

TEST(CEntry, InnerAttributesAreFetchedByGrowingPrefixes) {
  FakeHost fake;
  std::vector<ravelin_tree> item = macro_item(fake);
  // `{ #![a] #![b] x }`
  fake.set_contents(6, {FakeHost::punct(10, '#', RAVELIN_SPACING_JOINT),
                        FakeHost::punct(11, '!', RAVELIN_SPACING_ALONE),
                        FakeHost::group(12, RAVELIN_DELIMITER_BRACKET),
                        FakeHost::punct(13, '#', RAVELIN_SPACING_JOINT),
                        FakeHost::punct(14, '!', RAVELIN_SPACING_ALONE),
                        FakeHost::group(15, RAVELIN_DELIMITER_BRACKET), FakeHost::ident(16, "x")});
  ASSERT_EQ(fake.expand({}, item), RAVELIN_STATUS_OK) << fake.message();
  // The limit grows fourfold. One tree gives `#`, so there may be an attribute; four give `#![a]`
  // and the next `#`; sixteen cover all seven trees and show that `x` ends the attributes.
  EXPECT_EQ(fake.fetched(),
            (std::vector<std::string>{"2 first 1", "6 first 1", "6 first 4", "6 first 16"}));
  // The attributes by origin at the front of the new body; the rest of the
  // body in a new group at the received body's span.
  const std::string& emitted = fake.emitted();
  // The 13 children are six attribute trees plus the seven of the call. With the attributes taken
  // out, the old body can't go back by origin, so a new group holding only `x` takes its place and
  // borrows span 6.
  EXPECT_EQ(emitted.substr(emitted.find("group 1 of 13 @0\n")),
            "group 1 of 13 @0\n"
            "origin 10 @10\norigin 11 @11\norigin 12 @12\n"
            "origin 13 @13\norigin 14 @14\norigin 15 @15\n"
            "punct : joint @0\npunct : alone @0\nident ravelin2 @0\n"
            "punct : joint @0\npunct : alone @0\nident entry_point @0\n"
            "group 0 of 12 @0\n"
            "punct : joint @0\npunct : alone @0\nident std @0\n"
            "punct : joint @0\npunct : alone @0\nident panic @0\n"
            "punct : joint @0\npunct : alone @0\nident AssertUnwindSafe @0\n"
            "group 0 of 3 @0\npunct | joint @0\npunct | alone @0\n"
            "group 1 of 1 @6\norigin 16 @16\n"
            "punct , alone @0\nident false @0\n");
}

TEST(CEntry, AnErrorComesBackAsTheItemAndACompileErrorAtItsSpan) {
  FakeHost fake;
  const std::vector<ravelin_tree> args = {FakeHost::ident(8, "foo")};
  // A mistake in the attribute's arguments is not a host failure: the status is OK and the error
  // travels as tokens.
  ASSERT_EQ(fake.expand(args, macro_item(fake)), RAVELIN_STATUS_OK) << fake.message();
  // The item comes back unchanged, its body still origin 6, followed by a `compile_error!` call.
  // Its created tokens use span 8, the position of `foo`, so the compiler points at the wrong
  // setting. The literal's text includes its quotes.
  EXPECT_EQ(fake.emitted(),
            "origin 1 @1\norigin 2 @2\norigin 3 @3\norigin 4 @4\norigin 5 @5\norigin 6 @6\n"
            "ident compile_error @8\npunct ! alone @8\ngroup 1 of 1 @8\n"
            "literal \"unknown setting `foo`, expected one of `assert_unwind_safe`, "
            "`allow_not_macro`, `proc_macro_hack`\" @8\n");
}

using Trees = std::vector<ravelin_tree>;

// What a broken or lying host hands over. Each row gives its status and its
// whole message, and nothing is emitted.
struct Rejection {
  const char* name;
  // A plain function pointer, so the rows' lambdas can't capture. Each one changes the fake, the
  // arguments or the item before the expansion runs.
  void (*break_it)(FakeHost&, Trees& args, Trees& item);
  int32_t status;
  const char* message;
};

// gtest would otherwise print the row's bytes, padding included.
std::ostream& operator<<(std::ostream& out, const Rejection& row) { return out << row.name; }

class Rejected : public ::testing::TestWithParam<Rejection> {};

TEST_P(Rejected, StatusAndMessage) {
  const Rejection& row = GetParam();
  FakeHost fake;
  Trees args;
  // The valid item comes first and the row then damages it, so each row departs from an input that
  // would otherwise expand.
  Trees item = macro_item(fake);
  row.break_it(fake, args, item);
  // Needs no host data beyond what the row prepared; the lists are passed by address and stay
  // alive through the call.
  EXPECT_EQ(fake.expand(args, item), row.status);
  EXPECT_EQ(fake.message(), row.message);
  // Holds even for failures found late, such as in the body, because output is handed over only
  // after the reading is done.
  EXPECT_EQ(fake.emitted(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CEntry, Rejected,
    ::testing::Values(
        // A host that cannot be called.
        Rejection{"NoEmitCallback", [](FakeHost& f, Trees&, Trees&) { f.host().emit = nullptr; },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave no callbacks"},
        Rejection{"NoContentsCallback",
                  [](FakeHost& f, Trees&, Trees&) { f.host().group_contents = nullptr; },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave no callbacks"},
        // Callbacks that fail.
        Rejection{"ContentsFail", [](FakeHost& f, Trees&, Trees&) { f.fail_contents(); },
                  RAVELIN_STATUS_HOST_FAILED, "the host could not read the contents of group 2"},
        Rejection{"EmitFails", [](FakeHost& f, Trees&, Trees&) { f.fail_emit(); },
                  RAVELIN_STATUS_HOST_FAILED, "the host could not build the output"},
        // Records out of range.
        Rejection{"NoHandleInTheItem", [](FakeHost&, Trees&, Trees& item) { item[3].handle = 0; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 0: no handle"},
        Rejection{"NoHandleInTheArguments",
                  [](FakeHost&, Trees& args, Trees&) { args = {FakeHost::ident(0, "x")}; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 0: no handle"},
        Rejection{"HandleTheHostNeverGave",
                  [](FakeHost&, Trees&, Trees& item) { item[5].handle = 999; },
                  RAVELIN_STATUS_HOST_FAILED, "the host could not read the contents of group 999"},
        Rejection{"KindPastTheLast", [](FakeHost&, Trees&, Trees& item) { item[2].kind = 4; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 3: bad kind"},
        Rejection{"KindAtTheTop", [](FakeHost&, Trees&, Trees& item) { item[2].kind = 255; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 3: bad kind"},
        Rejection{"DelimiterPastNone",
                  [](FakeHost&, Trees&, Trees& item) { item[1].delimiter = 4; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 2: bad delimiter"},
        Rejection{"DelimiterAtTheTop",
                  [](FakeHost&, Trees&, Trees& item) { item[5].delimiter = 255; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 6: bad delimiter"},
        Rejection{"SpacingPastJoint", [](FakeHost&, Trees&, Trees& item) { item[0].spacing = 2; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 1: bad spacing"},
        Rejection{"SpacingAtTheTop",
                  [](FakeHost&, Trees& args, Trees&) { args = {FakeHost::punct(8, ',', 255)}; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 8: bad spacing"},
        Rejection{"IdentifierWithLengthButNoTextInTheItem",
                  [](FakeHost&, Trees&, Trees& item) { item[3].text = nullptr; },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 4: text without data"},
        Rejection{"IdentifierWithLengthButNoTextInTheArguments",
                  [](FakeHost&, Trees& args, Trees&) {
                    // The record keeps its length of 15 while the pointer becomes null, which is
                    // the mismatch under test.
                    args = {FakeHost::ident(8, "allow_not_macro")};
                    args[0].text = nullptr;
                  },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 8: text without data"},
        // Records that arrive only when the core asks for a group's contents.
        Rejection{"LiteralWithLengthButNoTextInTheBody",
                  [](FakeHost& f, Trees&, Trees&) {
                    // Not part of the top-level lists: this record is first seen when group 6 is
                    // requested, so the check has to run on fetched lists too.
                    ravelin_tree literal = FakeHost::literal(10, "\"x\"");
                    literal.text = nullptr;
                    f.set_contents(6, {literal});
                  },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 10: text without data"},
        Rejection{"BadKindInTheBrackets",
                  [](FakeHost& f, Trees&, Trees&) {
                    // Handle and kind are both 7 here; the number in the message is the handle.
                    ravelin_tree path = FakeHost::ident(7, "proc_macro");
                    path.kind = 7;
                    f.set_contents(2, {path});
                  },
                  RAVELIN_STATUS_HOST_FAILED, "malformed tree record 7: bad kind"},
        Rejection{"ListWithLengthButNoTrees",
                  [](FakeHost& f, Trees&, Trees&) { f.answer_without_data(); },
                  RAVELIN_STATUS_HOST_FAILED, "tree list without data"},
        Rejection{"MoreTreesThanAskedInTheBrackets",
                  [](FakeHost& f, Trees&, Trees&) {
                    // The request is for one tree and the host returns both.
                    f.set_contents(2, {FakeHost::ident(7, "proc_macro"), FakeHost::ident(8, "x")});
                    f.ignore_limit();
                  },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave more trees than asked for"},
        Rejection{"MoreTreesThanAskedInTheBody",
                  [](FakeHost& f, Trees&, Trees&) {
                    // The brackets still hold a single tree, so ignoring the limit does no harm
                    // there and the first oversized answer is the body's.
                    f.set_contents(6, {FakeHost::ident(10, "a"), FakeHost::ident(11, "b")});
                    f.ignore_limit();
                  },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave more trees than asked for"},
        // Contents that belong elsewhere.
        Rejection{"TheBracketsAnsweredWithTheBody",
                  [](FakeHost& f, Trees& args, Trees&) {
                    // The setting lets the expansion continue past an attribute that reads `body`.
                    // Tree 10 is thus recorded under group 2 first, and the later request for
                    // group 6 brings it again.
                    args = {FakeHost::ident(20, "allow_not_macro")};
                    f.set_contents(6, {FakeHost::ident(10, "body")});
                    f.answer_with(2, 6);
                  },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave tree 10 in two places"},
        Rejection{
            "ATopLevelTreeInsideTheBrackets",
            [](FakeHost& f, Trees&, Trees&) { f.set_contents(2, {FakeHost::ident(3, "fn")}); },
            RAVELIN_STATUS_HOST_FAILED, "the host gave tree 3 in two places"},
        // Looking through a group that contains itself would never end.
        Rejection{"AnInvisibleGroupContainingItself",
                  [](FakeHost& f, Trees&, Trees&) {
                    // Tree 7 is recorded under group 2. Asking for its own contents returns tree 7
                    // again, now under itself, and that second parent ends the walk.
                    f.set_contents(2, {FakeHost::group(7, RAVELIN_DELIMITER_NONE)});
                    f.set_contents(7, {FakeHost::group(7, RAVELIN_DELIMITER_NONE)});
                  },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave tree 7 in two places"},
        Rejection{"AnInvisibleBodyContainingItsParent",
                  [](FakeHost& f, Trees&, Trees& item) {
                    // The cycle has two steps: 6 holds 10 and 10 holds 6. Tree 6 is already known
                    // as a top-level tree, so its return inside 10 is refused.
                    item[5] = FakeHost::group(6, RAVELIN_DELIMITER_NONE);
                    f.set_contents(6, {FakeHost::group(10, RAVELIN_DELIMITER_NONE)});
                    f.set_contents(10, {FakeHost::group(6, RAVELIN_DELIMITER_NONE)});
                  },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave tree 6 in two places"},
        Rejection{"SettingsContainingThemselves",
                  [](FakeHost& f, Trees& args, Trees&) {
                    // The argument list is walked with the same check: group 8 is top level and
                    // then turns up among its own contents.
                    args = {FakeHost::group(8, RAVELIN_DELIMITER_NONE)};
                    f.set_contents(8, {FakeHost::ident(9, "allow_not_macro"),
                                       FakeHost::group(8, RAVELIN_DELIMITER_NONE)});
                  },
                  RAVELIN_STATUS_HOST_FAILED, "the host gave tree 8 in two places"}),
    [](const ::testing::TestParamInfo<Rejection>& info) { return info.param.name; });

TEST(CEntry, AListOfTopLevelTreesWithoutDataIsRejected) {
  FakeHost fake;
  // A count of 3 with no array. The message buffer is null with size 0, so the failure must be
  // reported by status alone.
  EXPECT_EQ(ravelin_expand(&fake.host(), nullptr, 0, nullptr, 3, nullptr, 0),
            RAVELIN_STATUS_HOST_FAILED);
  char message[64] = {};
  // The same mistake in the argument list, this time with room for the message.
  EXPECT_EQ(ravelin_expand(&fake.host(), nullptr, 2, nullptr, 0, message, sizeof message),
            RAVELIN_STATUS_HOST_FAILED);
  EXPECT_STREQ(message, "tree list without data");
  EXPECT_EQ(fake.emitted(), "");
}

// `#[$(proc_macro x)] fn m() { #![a] #![b] x }` takes five contents requests
// (2, 7, then 6 three times) and one emit; failing any of them ends the
// expansion there, with nothing emitted.
struct FailingCall {
  std::size_t call;
  // What the callback returns, not what the expansion returns. The rows use -1, 77 and an
  // out-of-memory code to show that each nonzero status is treated alike.
  int32_t status;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const FailingCall& row) {
  return out << "call " << row.call << " status " << row.status;
}

class FailsOnTheNthCall : public ::testing::TestWithParam<FailingCall> {};

TEST_P(FailsOnTheNthCall, StatusAndMessage) {
  FakeHost fake;
  // Has to precede the overrides below, since it registers contents for groups 2 and 6 itself.
  Trees item = macro_item(fake);
  fake.set_contents(2, {FakeHost::group(7, RAVELIN_DELIMITER_NONE)});
  fake.set_contents(7, {FakeHost::ident(8, "proc_macro"), FakeHost::ident(9, "x")});
  // Seven trees, so the body is requested with limits 1, 4 and 16. Together with groups 2 and 7
  // that makes calls 1 to 5, and emit is call 6.
  fake.set_contents(6, {FakeHost::punct(10, '#', RAVELIN_SPACING_JOINT),
                        FakeHost::punct(11, '!', RAVELIN_SPACING_ALONE),
                        FakeHost::group(12, RAVELIN_DELIMITER_BRACKET),
                        FakeHost::punct(13, '#', RAVELIN_SPACING_JOINT),
                        FakeHost::punct(14, '!', RAVELIN_SPACING_ALONE),
                        FakeHost::group(15, RAVELIN_DELIMITER_BRACKET), FakeHost::ident(16, "x")});
  fake.fail_call(GetParam().call, GetParam().status);
  // The result is the same for each row; the callback's own status is not passed through.
  EXPECT_EQ(fake.expand({}, item), RAVELIN_STATUS_HOST_FAILED);
  EXPECT_EQ(fake.message(), GetParam().message);
  // The counter stops at the failed call's number, which shows that there was neither a retry nor
  // a further request.
  EXPECT_EQ(fake.calls(), GetParam().call) << "no call after the failed one";
  EXPECT_EQ(fake.emitted(), "");
}

INSTANTIATE_TEST_SUITE_P(
    CEntry, FailsOnTheNthCall,
    ::testing::Values(
        FailingCall{1, RAVELIN_STATUS_HOST_FAILED,
                    "the host could not read the contents of group 2"},
        FailingCall{2, RAVELIN_STATUS_HOST_FAILED,
                    "the host could not read the contents of group 7"},
        FailingCall{3, RAVELIN_STATUS_HOST_FAILED,
                    "the host could not read the contents of group 6"},
        FailingCall{4, -1, "the host could not read the contents of group 6"},
        FailingCall{5, 77, "the host could not read the contents of group 6"},
        FailingCall{6, RAVELIN_STATUS_HOST_FAILED, "the host could not build the output"},
        FailingCall{6, RAVELIN_STATUS_OUT_OF_MEMORY, "the host could not build the output"}));

TEST(CEntry, NoHostIsAFailedHost) {
  char message[64] = {};
  // The null host is reported before anything else is needed, so both lists can be null and empty.
  EXPECT_EQ(ravelin_expand(nullptr, nullptr, 0, nullptr, 0, message, sizeof message),
            RAVELIN_STATUS_HOST_FAILED);
  EXPECT_STREQ(message, "no host was given");
}

TEST(CEntry, TheMessageIsCutToTheBufferAndTerminated) {
  FakeHost fake;
  const Trees item = macro_item(fake);
  fake.fail_contents();
  char message[8];
  // Filled with a nonzero byte so that a terminator that was not written would show.
  std::memset(message, 'x', sizeof message);
  EXPECT_EQ(
      ravelin_expand(&fake.host(), nullptr, 0, item.data(), item.size(), message, sizeof message),
      RAVELIN_STATUS_HOST_FAILED);
  // The full text starts `the host could not read`. Eight bytes hold seven characters and the
  // terminator.
  EXPECT_STREQ(message, "the hos");
  // No room at all: nothing is written.
  EXPECT_EQ(ravelin_expand(&fake.host(), nullptr, 0, item.data(), item.size(), message, 0),
            RAVELIN_STATUS_HOST_FAILED);
  // The first call's text is still there, so a size of 0 left the buffer alone even though the
  // pointer was valid.
  EXPECT_STREQ(message, "the hos");
}

}  // namespace
