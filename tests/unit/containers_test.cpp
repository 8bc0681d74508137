// The token model's own containers: Text, List and Optional, and the
// compiler backing's table of parents. Each keeps its contents whole through
// growth, aliasing, copies, moves and failures, and frees what it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/compiler/compiler_backing.h"
#include "host/list.h"
#include "host/optional.h"
#include "host/standalone/std_text.h"
#include "host/text.h"

namespace ravelin {
namespace {

// Counts live instances; a copy can be told to throw, as an allocation can.
class Counted {
 public:
  static int live;
  static int copies_before_throw;  // negative: never

  explicit Counted(int value) : value_(value) { ++live; }
  Counted(const Counted& other) : value_(other.value_) {
    if (copies_before_throw == 0) throw std::bad_alloc();
    if (copies_before_throw > 0) --copies_before_throw;
    ++live;
  }
  Counted(Counted&& other) noexcept : value_(other.value_) {
    other.value_ = -1;
    ++live;
  }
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
    Counted::live = 0;
    Counted::copies_before_throw = -1;
  }
  void TearDown() override { EXPECT_EQ(Counted::live, 0) << "instances leaked or destroyed twice"; }
};

// --- Text -----------------------------------------------------------------

TEST_F(Containers, TextAppendedToItselfAcrossGrowth) {
  Text text = "abc";
  std::string expected = "abc";
  for (int round = 0; round < 6; ++round) {
    text += text;  // a view of the bytes that the append reallocates
    expected += expected;
    ASSERT_EQ(std_string(text), expected);
    ASSERT_EQ(text.c_str()[text.size()], '\0');
  }
  text += TextView(text.data() + 1, 2);
  expected += expected.substr(1, 2);
  EXPECT_EQ(std_string(text), expected);
}

TEST_F(Containers, TextComparesEveryByte) {
  struct Row {
    TextView a, b;
    bool equal;
  };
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
    EXPECT_EQ(Text(row.a) == Text(row.b), row.equal);
    EXPECT_EQ(Text(row.a) != row.b, !row.equal);
  }
}

// Short texts live inline and long ones on the heap; every copy, move and
// assignment between the two kinds keeps the bytes and the terminator.
TEST_F(Containers, TextCopiesMovesAndAssignmentsAcrossInlineAndHeap) {
  const std::string kinds[] = {"", "name", std::string(Text::kInline, 'i'),
                               std::string(Text::kInline + 1, 'h'), std::string(300, 'l')};
  for (const std::string& from : kinds) {
    for (const std::string& to : kinds) {
      SCOPED_TRACE(std::to_string(from.size()) + " bytes over " + std::to_string(to.size()));
      const Text source = to_text(from);
      Text copied = to_text(to);
      copied = source;
      EXPECT_EQ(std_string(copied), from);
      EXPECT_EQ(copied.c_str()[copied.size()], '\0');
      EXPECT_NE(copied.data(), source.data());

      Text moving = source;
      const char* const bytes = moving.data();
      Text moved = to_text(to);
      moved = std::move(moving);
      EXPECT_EQ(std_string(moved), from);
      EXPECT_EQ(moved.c_str()[moved.size()], '\0');
      if (from.size() > Text::kInline) {
        EXPECT_EQ(moved.data(), bytes) << "a long text moves without a copy";
      }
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

TEST_F(Containers, DecimalDigits) {
  const std::pair<std::uint64_t, const char*> rows[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {4294967295u, "4294967295"},
      {18446744073709551615u, "18446744073709551615"}};
  for (const auto& [value, digits] : rows) EXPECT_EQ(decimal(value), digits);
  const std::pair<std::uint64_t, const char*> hex_rows[] = {
      {0, "x0"},
      {0x9f, "x9f"},
      {0x10ffff, "x10ffff"},
      {18446744073709551615u, "xffffffffffffffff"}};
  for (const auto& [value, digits] : hex_rows) {
    Text out = "x";
    append_digits(out, value, 16);
    EXPECT_EQ(out, digits);
  }
}

// --- List -----------------------------------------------------------------

TEST_F(Containers, ListAppendsItsOwnElementWhileGrowing) {
  List<Counted> list;
  list.push_back(Counted(1));
  std::vector<int> expected = {1};
  for (int round = 0; round < 40; ++round) {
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
  EXPECT_TRUE(copy.empty());

  List<Counted> small;
  small.push_back(Counted(42));
  small = a;
  EXPECT_EQ(values(small), nine);
  small = std::move(moved);
  EXPECT_EQ(values(small), nine);
  List<Counted>& also_small = small;
  small = also_small;
  small = std::move(also_small);
  EXPECT_EQ(values(small), nine);

  small.pop_back();
  small.clear();
  EXPECT_TRUE(small.empty());
  small.push_back(Counted(5));
  EXPECT_EQ(values(small), std::vector<int>{5});
}

TEST_F(Containers, ListCopyThatThrowsChangesNothing) {
  List<Counted> source;
  for (int k = 0; k < 5; ++k) source.push_back(Counted(k));
  List<Counted> target;
  target.push_back(Counted(99));
  Counted::copies_before_throw = 3;
  EXPECT_THROW(target = source, std::bad_alloc);
  Counted::copies_before_throw = -1;
  EXPECT_EQ(values(target), std::vector<int>{99});
  EXPECT_EQ(values(source), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Containers, ListTooLargeToAllocate) {
  List<std::uint64_t> list;
  EXPECT_THROW(list.reserve(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
  EXPECT_TRUE(list.empty());
}

// --- Optional -------------------------------------------------------------

TEST_F(Containers, OptionalEveryAssignmentBetweenEmptyAndFull) {
  const Optional<Counted> empty;
  const Optional<Counted> full(Counted(7));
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
  EXPECT_THROW(empty.value(), EmptyOptionalAccess);
  Optional<Counted> reset = full;
  reset.reset();
  EXPECT_FALSE(reset.has_value());
  EXPECT_THROW(reset.value(), EmptyOptionalAccess);
}

// --- The compiler backing's parents ---------------------------------------

TEST_F(Containers, ParentTableKeepsTheFirstParentOfSparseHandles) {
  compiler::ParentTable table;
  std::mt19937 random(7);
  std::map<Origin, Origin> recorded;
  for (int k = 0; k < 5000; ++k) {
    // Nonzero, spread over all 32 bits, and some seen before.
    const Origin handle = k % 5 == 4 ? recorded.begin()->first : (random() | 1u);
    const Origin parent = random() % 100;
    const auto [place, first] = recorded.emplace(handle, parent);
    EXPECT_EQ(table.find_or_insert(handle, parent), place->second) << "handle " << handle;
  }
  for (const auto& [handle, parent] : recorded) {
    EXPECT_EQ(table.find_or_insert(handle, parent + 1), parent);
  }
  EXPECT_EQ(table.find_or_insert(0xFFFFFFFFu, 3), 3u);
  EXPECT_EQ(table.find_or_insert(0xFFFFFFFFu, 4), 3u);
}

}  // namespace
}  // namespace ravelin
