// The token model's own containers: Text, List and Optional, and the
// compiler backing's table of parents. Each keeps its contents whole through
// growth, aliasing, copies, moves and failures, and frees what it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/compiler/compiler_backing.h"
#include "host/list.h"
#include "host/optional.h"
#include "host/standalone/std_text.h"
#include "host/text.h"
#include "host/utf8.h"

namespace ravelin {
namespace {

// Counts live instances; a copy can be told to throw, as an allocation can.
class Counted {
 public:
  // Shared by all instances, so a test reads it only while it knows which containers are alive.
  static int live;
  // Counts down once per successful copy. With 3, three copies succeed and the fourth throws; it
  // then stays at 0 and later copies throw too until it is reset.
  static int copies_before_throw;  // negative: never

  explicit Counted(int value) : value_(value) { ++live; }
  // The throw comes before the increment. A constructor that throws gets no destructor call, so
  // counting first would look like a leak.
  Counted(const Counted& other) : value_(other.value_) {
    if (copies_before_throw == 0) throw std::bad_alloc();
    if (copies_before_throw > 0) --copies_before_throw;
    ++live;
  }
  // The source still gets destroyed later, so the new instance counts separately. The -1 left
  // behind exposes a container that reads an element it has moved from.
  Counted(Counted&& other) noexcept : value_(other.value_) {
    other.value_ = -1;
    ++live;
  }
  // With both assignments deleted, a container has to construct and destroy elements; code that
  // assigned over one would not compile.
  Counted& operator=(const Counted&) = delete;
  Counted& operator=(Counted&&) = delete;
  ~Counted() { --live; }
  int value() const { return value_; }

 private:
  int value_;
};
int Counted::live = 0;
int Counted::copies_before_throw = -1;

std::vector<int> values(const List<Counted>& list) {
  std::vector<int> out;
  for (const Counted& item : list) out.push_back(item.value());
  return out;
}

class Containers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters are static, so one failed test must not carry its imbalance into the next.
    Counted::live = 0;
    Counted::copies_before_throw = -1;
  }
  // Runs after the test's locals are gone. A count above zero is a leak, one below zero a double
  // destruction.
  void TearDown() override { EXPECT_EQ(Counted::live, 0) << "instances leaked or destroyed twice"; }
};

// --- Text -----------------------------------------------------------------

TEST_F(Containers, TextAppendedToItselfAcrossGrowth) {
  Text text = "abc";
  std::string expected = "abc";
  // Six doublings take 3 bytes to 192. The source of each append is the text's own storage, so it
  // has to be read before that storage is released.
  for (int round = 0; round < 6; ++round) {
    text += text;  // a view of the bytes that the append reallocates
    expected += expected;
    ASSERT_EQ(std_string(text), expected);
    // Checked each round because growth has to move the terminator along with the bytes.
    ASSERT_EQ(text.c_str()[text.size()], '\0');
  }
  // A view into the middle, the bytes `bc`, so handling only a view of the whole text would not be
  // enough.
  text += TextView(text.data() + 1, 2);
  expected += expected.substr(1, 2);
  EXPECT_EQ(std_string(text), expected);
}

TEST_F(Containers, TextComparesEveryByte) {
  struct Row {
    TextView a, b;
    bool equal;
  };
  // The last three rows give explicit lengths because a C string would end at the embedded zero. A
  // comparison that stopped there would call `a\0b` and `a\0c` equal.
  const Row rows[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {TextView("a\0b", 3), TextView("a\0b", 3), true},
      {TextView("a\0b", 3), TextView("a\0c", 3), false},
      {TextView("a\0b", 3), "a", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std_string(row.a) + " vs " + std_string(row.b));
    // Covers text against text, then text against view.
    EXPECT_EQ(Text(row.a) == Text(row.b), row.equal);
    EXPECT_EQ(Text(row.a) != row.b, !row.equal);
  }
}

// Short texts live inline and long ones on the heap; every copy, move and
// assignment between the two kinds keeps the bytes and the terminator.
TEST_F(Containers, TextCopiesMovesAndAssignmentsAcrossInlineAndHeap) {
  // The sizes sit on both sides of the inline limit, exactly kInline and one more. The nested
  // loops try all 25 pairs of old and new contents.
  const std::string kinds[] = {"", "name", std::string(Text::kInline, 'i'),
                               std::string(Text::kInline + 1, 'h'), std::string(300, 'l')};
  for (const std::string& from : kinds) {
    for (const std::string& to : kinds) {
      SCOPED_TRACE(std::to_string(from.size()) + " bytes over " + std::to_string(to.size()));
      const Text source = to_text(from);
      // Starts out holding other contents, so the assignment has to deal with the old storage,
      // inline or heap.
      Text copied = to_text(to);
      copied = source;
      EXPECT_EQ(std_string(copied), from);
      EXPECT_EQ(copied.c_str()[copied.size()], '\0');
      // A copy must own its bytes; sharing them would let one text change or free the other's.
      EXPECT_NE(copied.data(), source.data());

      Text moving = source;
      // Taken before the move, to tell afterwards whether the heap block itself changed hands.
      const char* const bytes = moving.data();
      Text moved = to_text(to);
      moved = std::move(moving);
      EXPECT_EQ(std_string(moved), from);
      EXPECT_EQ(moved.c_str()[moved.size()], '\0');
      // Inline bytes live inside the object and can't be handed over, so the address is compared
      // only for texts over the limit.
      if (from.size() > Text::kInline) {
        EXPECT_EQ(moved.data(), bytes) << "a long text moves without a copy";
      }
      // The moved-from text is promised to be empty and usable, not merely destructible: it still
      // has a terminator and accepts an append.
      EXPECT_TRUE(moving.empty());
      EXPECT_STREQ(moving.c_str(), "");
      moving += "again";
      EXPECT_EQ(std_string(moving), "again");

      Text constructed(std::move(moved));
      EXPECT_EQ(std_string(constructed), from);
      EXPECT_TRUE(moved.empty());
      EXPECT_STREQ(moved.c_str(), "");
    }
  }
  Text text = "identifier";
  // The reference makes both assignments below self-assignments, which must not release the bytes
  // before reading them.
  Text& same = text;
  text = same;
  text = std::move(same);
  EXPECT_EQ(std_string(text), "identifier");
  text += std::string(40, 'x').c_str();
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_STREQ(text.c_str(), "");
  EXPECT_EQ(std_string("left " + Text("x") + " right"), "left x right");
}

// A size whose `+ 1` for the terminator, or whose sum with the current size,
// would wrap is refused before anything is allocated or copied.
TEST_F(Containers, TextSizesThatWouldWrapAreRefused) {
  const std::size_t largest = static_cast<std::size_t>(-1);
  Text text = "abc";
  // Room for the terminator would make this size wrap to 0, and a tiny block would then pass for a
  // huge one.
  EXPECT_THROW(text.reserve(largest), std::bad_alloc);
  EXPECT_EQ(std_string(text), "abc");
  // Only three bytes exist behind this view, so the length must be refused before a byte is read.
  // Added to the current size of 3 it would wrap to 2.
  EXPECT_THROW(text += TextView(text.data(), largest), std::bad_alloc);
  EXPECT_EQ(std_string(text), "abc");
  // The refused calls left a text that can still grow.
  text += "def";
  EXPECT_EQ(std_string(text), "abcdef");
}

// `clear` means the same for both: no elements, the memory kept for reuse.
TEST_F(Containers, ClearEmptiesAndKeepsTheMemory) {
  Text text = to_text(std::string(300, 't'));
  const char* const bytes = text.data();
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_STREQ(text.c_str(), "");
  // Equal addresses show that clear released nothing.
  EXPECT_EQ(text.data(), bytes);
  text += to_text(std::string(300, 'u'));
  EXPECT_EQ(text.data(), bytes) << "a text as long as before needs no new memory";
  EXPECT_EQ(std_string(text), std::string(300, 'u'));

  List<Counted> list;
  for (int k = 0; k < 9; ++k) list.push_back(Counted(k));
  const Counted* const items = list.data();
  list.clear();
  EXPECT_TRUE(list.empty());
  // The elements are destroyed even though their memory stays.
  EXPECT_EQ(Counted::live, 0);
  for (int k = 0; k < 9; ++k) list.push_back(Counted(k));
  EXPECT_EQ(list.data(), items) << "a list as long as before needs no new memory";
}

TEST_F(Containers, DecimalDigits) {
  // The ends of the range: zero must still give one digit, and the largest 64-bit value needs
  // twenty.
  const std::pair<std::uint64_t, const char*> rows[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {4294967295u, "4294967295"},
      {18446744073709551615u, "18446744073709551615"}};
  for (const auto& [value, digits] : rows) EXPECT_EQ(decimal(value), digits);
  struct InBase {
    unsigned base;
    std::uint64_t value;
    std::string digits;
  };
  // Base 2 with the largest value gives 64 digits, the longest output there can be. Zero gives one
  // digit in each base.
  const InBase based_rows[] = {
      {16, 0, "x0"},
      {16, 0x9f, "x9f"},
      {16, 0x10ffff, "x10ffff"},
      {16, 18446744073709551615u, "xffffffffffffffff"},
      {2, 0, "x0"},
      {2, 5, "x101"},
      {2, 18446744073709551615u, "x" + std::string(64, '1')},
  };
  for (const InBase& row : based_rows) {
    // Starts nonempty so that overwriting instead of appending would show.
    Text out = "x";
    append_digits(out, row.value, row.base);
    EXPECT_EQ(std_string(out), row.digits) << "base " << row.base;
  }
}

// --- List -----------------------------------------------------------------

TEST_F(Containers, ListAppendsItsOwnElementWhileGrowing) {
  List<Counted> list;
  list.push_back(Counted(1));
  std::vector<int> expected = {1};
  for (int round = 0; round < 40; ++round) {
    // The argument refers into the list's own storage. When the list is full, the element has to
    // be copied before the old storage goes, or the new one would be built from freed memory.
    list.push_back(list[list.size() / 2]);
    expected.push_back(expected[expected.size() / 2]);
  }
  EXPECT_EQ(values(list), expected);
}

TEST_F(Containers, ListCopiesMovesAndAssignments) {
  List<Counted> a;
  for (int k = 0; k < 9; ++k) a.push_back(Counted(k));
  const std::vector<int> nine = values(a);

  List<Counted> copy = a;
  EXPECT_EQ(values(copy), nine);
  EXPECT_EQ(values(a), nine);
  List<Counted> moved = std::move(copy);
  EXPECT_EQ(values(moved), nine);
  // A moved-from list is empty, so the elements have one owner and are destroyed once.
  EXPECT_TRUE(copy.empty());

  List<Counted> small;
  small.push_back(Counted(42));
  // Replaces one element with nine. The old 42 must be destroyed, which the live count confirms at
  // the end.
  small = a;
  EXPECT_EQ(values(small), nine);
  small = std::move(moved);
  EXPECT_EQ(values(small), nine);
  List<Counted>& also_small = small;
  // Copying and moving a list onto itself must both keep the nine elements.
  small = also_small;
  small = std::move(also_small);
  EXPECT_EQ(values(small), nine);

  small.pop_back();
  small.clear();
  EXPECT_TRUE(small.empty());
  // A list that was popped and cleared takes new elements again.
  small.push_back(Counted(5));
  EXPECT_EQ(values(small), std::vector<int>{5});
}

TEST_F(Containers, ListCopyThatThrowsChangesNothing) {
  List<Counted> source;
  for (int k = 0; k < 5; ++k) source.push_back(Counted(k));
  List<Counted> target;
  target.push_back(Counted(99));
  // Set only now, after both lists are filled. Of the five copies three succeed and the fourth
  // throws.
  Counted::copies_before_throw = 3;
  EXPECT_THROW(target = source, std::bad_alloc);
  Counted::copies_before_throw = -1;
  // The target keeps its old element, so the copies have to be built before the old contents are
  // given up. The three finished copies must also be destroyed, or TearDown would count them.
  EXPECT_EQ(values(target), std::vector<int>{99});
  EXPECT_EQ(values(source), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Containers, ListTooLargeToAllocate) {
  List<std::uint64_t> list;
  // A quarter of the largest size, at eight bytes each, is about twice what a size can express.
  // The product must be refused instead of wrapping.
  EXPECT_THROW(list.reserve(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
  EXPECT_TRUE(list.empty());
}

// Each list's storage is aligned for its elements, however large their
// alignment, through growth and reserve alike.
TEST_F(Containers, ListAlignsOverAlignedElements) {
  // Stricter than the alignment ordinary allocation usually guarantees, so the list has to ask for
  // it.
  struct alignas(64) Wide {
    int value;
  };
  // Many lists, because a single block could be aligned by chance.
  std::vector<List<Wide>> lists(100);
  for (std::size_t k = 0; k < lists.size(); ++k) {
    // Half the lists get their first block from reserve and then outgrow its three places; the
    // others start with growth.
    if (k % 2 == 0) lists[k].reserve(3);
    for (int value = 0; value < 10; ++value) lists[k].push_back(Wide{value});
  }
  for (const List<Wide>& list : lists) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % alignof(Wide), 0u);
    for (int value = 0; value < 10; ++value) ASSERT_EQ(list[value].value, value);
  }
}

// --- Optional -------------------------------------------------------------

TEST_F(Containers, OptionalEveryAssignmentBetweenEmptyAndFull) {
  const Optional<Counted> empty;
  const Optional<Counted> full(Counted(7));
  // All four pairs of empty and full, by copy and by move. Full over empty constructs a value, and
  // empty over full has to destroy one.
  for (const Optional<Counted>* from : {&empty, &full}) {
    for (const Optional<Counted>* to : {&empty, &full}) {
      Optional<Counted> copied = *to;
      copied = *from;
      EXPECT_EQ(copied.has_value(), from->has_value());
      Optional<Counted> moved = *to;
      Optional<Counted> source = *from;
      moved = std::move(source);
      EXPECT_EQ(moved.has_value(), from->has_value());
      if (moved) {
        EXPECT_EQ(moved->value(), 7);
      }
    }
  }
  EXPECT_EQ(full.value().value(), 7);
  // value() reports an empty optional by exception in each build, whereas `*` and `->` rely on the
  // assertion tested further down.
  EXPECT_THROW(empty.value(), EmptyOptionalAccess);
  Optional<Counted> reset = full;
  reset.reset();
  EXPECT_FALSE(reset.has_value());
  EXPECT_THROW(reset.value(), EmptyOptionalAccess);
}

// --- Preconditions, and the UTF-8 decoder's ------------------------------

// A call that breaks a precondition, and the check that must stop it.
struct Violation {
  const char* name;
  // A captureless lambda, so each violation builds its own objects inside the call.
  void (*call)();
  const char* failure;  // the regex for the message's `file:line: ...`
};

std::ostream& operator<<(std::ostream& out, const Violation& row) { return out << row.name; }

class ContainersDeathTest : public ::testing::TestWithParam<Violation> {};

TEST_P(ContainersDeathTest, AbortsWithTheFailedCondition) {
#ifndef RAVELIN_ASSERTIONS
  // The skip returns from the test, so without assertions the violating call below is never made.
  GTEST_SKIP() << "built without RAVELIN_ASSERTIONS";
#endif
  // The call runs in a child process, which lets it abort without ending the test run; its error
  // output is matched against the row's regex.
  EXPECT_DEATH(GetParam().call(), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ContainersDeathTest,
    ::testing::Values(Violation{"ListIndexPastTheEnd",
                                [] {
                                  // Two elements, so index 2 is the first invalid one.
                                  List<int> list = {1, 2};
                                  static_cast<void>(list[2]);
                                },
                                "list\\.h:[0-9]+: assertion failed: index < size_"},
                      Violation{"ConstListIndexPastTheEnd",
                                [] {
                                  // The const overload has its own check to prove.
                                  const List<int> list = {1, 2, 3, 4};
                                  static_cast<void>(list[4]);
                                },
                                "list\\.h:[0-9]+: assertion failed: index < size_"},
                      Violation{"BackOfAnEmptyList",
                                [] {
                                  List<int> list;
                                  // With memory reserved, the storage exists and only the size can
                                  // reveal that there is no last element.
                                  list.reserve(4);
                                  static_cast<void>(list.back());
                                },
                                "list\\.h:[0-9]+: assertion failed: size_ > 0"},
                      Violation{"PopBackOfAnEmptyList",
                                [] {
                                  List<Text> list;
                                  list.reserve(4);
                                  list.pop_back();
                                },
                                "list\\.h:[0-9]+: assertion failed: size_ > 0"},
                      Violation{"ListFromAReversedRange",
                                [] {
                                  // The end comes before the start, so subtracting the two would
                                  // give a negative length.
                                  const int items[] = {1, 2, 3};
                                  List<int> list(items + 3, items);
                                },
                                "list\\.h:[0-9]+: assertion failed: first <= last"},
                      Violation{"TextIndexPastTheEnd",
                                [] {
                                  // Index 2 is the terminator. It exists in memory and c_str() may
                                  // reach it, but indexing covers only the text's own bytes.
                                  const Text text = "ab";
                                  static_cast<void>(text[2]);
                                },
                                "text\\.h:[0-9]+: assertion failed: index < size_"},
                      Violation{"ViewIndexPastTheEnd",
                                [] {
                                  // The array has a third character, yet the limit is the view's
                                  // length of 2 and not the memory behind it.
                                  const char bytes[] = "abc";
                                  static_cast<void>(TextView(bytes, 2)[2]);
                                },
                                "text\\.h:[0-9]+: assertion failed: index < size_"},
                      Violation{"ViewOfANullString",
                                [] {
                                  const char* none = nullptr;
                                  static_cast<void>(TextView(none));
                                },
                                "text\\.h:[0-9]+: assertion failed: c_string != nullptr"},
                      Violation{
                          "ViewOfNullBytes",
                          [] {
                            // A null pointer is accepted only with size 0; one byte is enough to
                            // break the rule.
                            const char* none = nullptr;
                            static_cast<void>(TextView(none, 1));
                          },
                          "text\\.h:[0-9]+: assertion failed: data != nullptr \\|\\| size == 0"},
                      Violation{"DigitsInBaseZero",
                                [] {
                                  Text out;
                                  append_digits(out, 12, 0);
                                },
                                "text\\.cpp:[0-9]+: assertion failed: base >= 2 && base <= 16"},
                      Violation{"DigitsInBaseOne",
                                [] {
                                  Text out;
                                  append_digits(out, 12, 1);
                                },
                                "text\\.cpp:[0-9]+: assertion failed: base >= 2 && base <= 16"},
                      Violation{"DigitsInBaseSeventeen",
                                [] {
                                  // One above the highest base, as base 1 is one below the lowest.
                                  Text out;
                                  append_digits(out, 16, 17);
                                },
                                "text\\.cpp:[0-9]+: assertion failed: base >= 2 && base <= 16"},
                      Violation{"DecodingAtTheEnd",
                                [] {
                                  // An index equal to the size leaves no byte to decode, so
                                  // callers have to test for the end first.
                                  std::size_t index = 2;
                                  char32_t code = 0;
                                  static_cast<void>(
                                      detail::decode_utf8(TextView("ab"), index, code));
                                },
                                "utf8\\.h:[0-9]+: assertion failed: index < text\\.size\\(\\)"},
                      Violation{"ValueOfAnEmptyOptional",
                                [] {
                                  Optional<int> empty;
                                  static_cast<void>(*empty);
                                },
                                "optional\\.h:[0-9]+: assertion failed: engaged_"},
                      Violation{"MemberOfAnEmptyOptional",
                                [] {
                                  // The arrow operator on a const optional needs the same check as
                                  // the star.
                                  const Optional<Text> empty;
                                  static_cast<void>(empty->size());
                                },
                                "optional\\.h:[0-9]+: assertion failed: engaged_"}),
    [](const ::testing::TestParamInfo<Violation>& info) { return info.param.name; });

// --- The compiler backing's parents ---------------------------------------

TEST_F(Containers, ParentTableKeepsTheFirstParentOfSparseHandles) {
  compiler::ParentTable table;
  // A fixed seed gives the same handles on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::map<Origin, Origin> recorded;
  for (int k = 0; k < 5000; ++k) {
    // Nonzero, spread over all 32 bits, and some seen before.
    const Origin handle = k % 5 == 4 ? recorded.begin()->first : (random() | 1u);
    const Origin parent = random() % 100;
    // The map is the reference model: emplace leaves an existing entry alone, so for a repeated
    // handle `place` still holds the first parent.
    const auto [place, first] = recorded.emplace(handle, parent);
    EXPECT_EQ(table.find_or_insert(handle, parent), place->second) << "handle " << handle;
  }
  // Asks again for each handle once the table has grown to full size, with a different parent.
  // Growth must have kept each entry, and the new parent must be ignored.
  for (const auto& [handle, parent] : recorded) {
    EXPECT_EQ(table.find_or_insert(handle, parent + 1), parent);
  }
  // The largest 32-bit handle is an ordinary key: the first call stores parent 3 and the second
  // gets it back instead of 4.
  EXPECT_EQ(table.find_or_insert(0xFFFFFFFFu, 3), 3u);
  EXPECT_EQ(table.find_or_insert(0xFFFFFFFFu, 4), 3u);
}

}  // namespace
}  // namespace ravelin
