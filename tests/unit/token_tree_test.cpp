// The token model's trees: copies, moves and assignments between every pair
// of kinds keep the tree whole, and a group's copies share its contents.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "host/token_stream.h"

namespace ravelin {
namespace {

using testing::SourceFixture;

// One received tree of each kind; their descriptions include text and span.
class TokenTreeKinds : public ::testing::Test, protected SourceFixture {
 protected:
  // The order is fixed as group, identifier, punct, literal, and the tests index by it. Each call
  // lexes the text again, so a test may move from or change its vector without touching another
  // call's; comparing across calls relies on equal text getting equal spans.
  std::vector<TokenTree> trees() {
    const TokenStream stream = lex("( a b ) name + \"text\"");
    return std::vector<TokenTree>(stream.begin(), stream.end());
  }

  // Takes the descriptions as strings, which stay valid as expected values while the test copies,
  // moves or overwrites the trees themselves.
  std::vector<std::string> descriptions() {
    std::vector<std::string> out;
    for (const TokenTree& tree : trees()) out.push_back(describe(tree));
    return out;
  }
};

// The copy is made before the move and then serves as the reference for kind, span and origin,
// since `originals[k]` is not read again once it has been moved from.
TEST_F(TokenTreeKinds, CopyAndMoveConstructionKeepEachKind) {
  const std::vector<std::string> expected = descriptions();
  std::vector<TokenTree> originals = trees();
  // Pins the number of trees, so the loop cannot pass by running over a short or empty vector.
  ASSERT_EQ(originals.size(), 4u);
  for (std::size_t k = 0; k < originals.size(); ++k) {
    const TokenTree copy(originals[k]);
    EXPECT_EQ(describe(copy), expected[k]);
    EXPECT_EQ(describe(originals[k]), expected[k]) << "the copy changed its source";
    const TokenTree moved(std::move(originals[k]));
    EXPECT_EQ(describe(moved), expected[k]);
    EXPECT_EQ(moved.kind(), copy.kind());
    EXPECT_EQ(moved.span(), copy.span());
    EXPECT_EQ(moved.origin(), copy.origin());
  }
}

// Every kind assigned over every kind, by copy and by move.
TEST_F(TokenTreeKinds, AssignmentReplacesAnyKindWithAnyKind) {
  // Four kinds over four kinds gives 16 pairs, including a kind over itself. Assignment has to end
  // the old value's kind and start the new one's, so a mistake may show in just one pair; the
  // trace names which.
  const std::vector<std::string> expected = descriptions();
  const std::vector<TokenTree> sources = trees();
  for (std::size_t to = 0; to < sources.size(); ++to) {
    for (std::size_t from = 0; from < sources.size(); ++from) {
      SCOPED_TRACE("kind " + std::to_string(from) + " over kind " + std::to_string(to));
      TokenTree copied = sources[to];
      copied = sources[from];
      EXPECT_EQ(describe(copied), expected[from]);
      // Copying must leave the source as it was, and later rounds reuse the same `sources`.
      EXPECT_EQ(describe(sources[from]), expected[from]);

      TokenTree moved = sources[to];
      // The move takes from a local copy, because `sources` must stay whole for the remaining
      // pairs.
      TokenTree source = sources[from];
      moved = std::move(source);
      EXPECT_EQ(describe(moved), expected[from]);
      EXPECT_EQ(moved.kind(), sources[from].kind());
    }
  }
}

// An assignment that destroyed its old value before reading the new one would lose the tree here,
// as both are the same object. The copy runs first, and the move then starts from a tree already
// shown to be intact.
TEST_F(TokenTreeKinds, SelfAssignmentKeepsTheTree) {
  const std::vector<std::string> expected = descriptions();
  std::vector<TokenTree> all = trees();
  for (std::size_t k = 0; k < all.size(); ++k) {
    TokenTree& tree = all[k];
    TokenTree& same = tree;  // an alias, which compilers do not warn about
    tree = same;
    EXPECT_EQ(describe(tree), expected[k]);
    tree = std::move(same);
    EXPECT_EQ(describe(tree), expected[k]);
  }
}

// The trees are held by reference into `all`, so comparing addresses tells which element is in
// hand. Each accessor must give a pointer for its own kind and null for the other three.
TEST_F(TokenTreeKinds, AccessorsAnswerOnlyForTheirKind) {
  const std::vector<TokenTree> all = trees();
  ASSERT_EQ(all.size(), 4u);
  const TokenTree& group = all[0];
  const TokenTree& ident = all[1];
  const TokenTree& punct = all[2];
  const TokenTree& literal = all[3];
  EXPECT_EQ(group.kind(), TreeKind::Group);
  EXPECT_EQ(ident.kind(), TreeKind::Ident);
  EXPECT_EQ(punct.kind(), TreeKind::Punct);
  EXPECT_EQ(literal.kind(), TreeKind::Literal);
  for (const TokenTree& tree : all) {
    EXPECT_EQ(tree.group() != nullptr, &tree == &group);
    EXPECT_EQ(tree.ident() != nullptr, &tree == &ident);
    EXPECT_EQ(tree.punct() != nullptr, &tree == &punct);
    EXPECT_EQ(tree.literal() != nullptr, &tree == &literal);
  }
  // These predicates test the kind as well as the detail: asking an identifier about parentheses
  // or a literal about `+` answers false instead of failing.
  EXPECT_TRUE(group.is_group(Delimiter::Parenthesis));
  EXPECT_FALSE(group.is_group(Delimiter::Brace));
  EXPECT_FALSE(ident.is_group(Delimiter::Parenthesis));
  EXPECT_TRUE(punct.is_punct('+'));
  EXPECT_FALSE(punct.is_punct('-'));
  EXPECT_FALSE(literal.is_punct('+'));
  EXPECT_EQ(*ident.ident(), "name");
  // A literal's text is its source form, quotes included.
  EXPECT_EQ(literal.literal()->text(), "\"text\"");
}

// Copies of a group share one stream, which lives as long as any of them.
TEST_F(TokenTreeKinds, GroupCopiesOutliveTheOriginal) {
  // The inner scope destroys the original before the copies are read. Three copies are made as
  // trees; the fourth goes through `Group` assignment, where the brace delimiter and empty stream
  // must both give way to the original's parentheses and two trees.
  const std::string expected = describe(trees()[0]);
  std::vector<TokenTree> copies;
  {
    TokenTree original = trees()[0];
    for (int k = 0; k < 3; ++k) copies.push_back(original);
    Group assigned(Delimiter::Brace, TokenStream());
    assigned = *original.group();
    copies.push_back(TokenTree(std::move(assigned)));
  }
  for (const TokenTree& copy : copies) {
    EXPECT_EQ(describe(copy), expected);
    EXPECT_EQ(copy.group()->stream().size(), 2u);
  }
  // Erasing the first two of four moves the last two down and destroys the vacated places. The
  // group made by assignment is still last and must keep the shared contents alive.
  copies.erase(copies.begin(), copies.begin() + 2);
  EXPECT_EQ(describe(copies.back()), expected);
}

// A group moved from, alone or inside a tree, has no contents; both ways of
// reading them answer so.
TEST_F(TokenTreeKinds, AMovedFromGroupIsEmpty) {
  // The same checks run on a group built in code and on one that was lexed, as the two may hold
  // their contents in different ways.
  TokenStream inner;
  inner.push(Ident("x", Span::call_site()));
  inner.push(Ident("y", Span::call_site()));
  const TokenTree created = TokenTree(Group(Delimiter::Bracket, inner));
  const TokenTree received = trees()[0];
  for (const TokenTree* original : {&created, &received}) {
    const std::string expected = describe(*original);

    // Each part begins from a fresh copy, so `*original` stays full for the next one. The
    // moved-from `group` is then read on purpose: this type promises an empty state, which the
    // language does not give by itself.
    Group group = *original->group();
    const Group constructed(std::move(group));
    EXPECT_TRUE(group.stream().empty());
    // The second way of reading contents: asking for one tree must also find none, although the
    // group held two.
    EXPECT_TRUE(group.stream_prefix(1).empty());
    EXPECT_EQ(group.origin(), kNoOrigin);
    EXPECT_EQ(describe(TokenTree(constructed)), expected);

    Group source = *original->group();
    Group assigned(Delimiter::Brace, TokenStream());
    assigned = std::move(source);
    EXPECT_TRUE(source.stream().empty());
    EXPECT_EQ(describe(TokenTree(assigned)), expected);

    TokenTree tree = *original;
    const TokenTree moved(std::move(tree));
    // Moving takes the contents but leaves the kind, so `group()` still gives a pointer to read
    // through in the next check.
    ASSERT_EQ(tree.kind(), TreeKind::Group);
    EXPECT_TRUE(tree.group()->stream().empty());
    EXPECT_EQ(tree.origin(), kNoOrigin) << "a backing would give back the full group";
    EXPECT_EQ(describe(moved), expected);

    Group kept = *original->group();
    Group& same = kept;  // an alias, which compilers do not warn about
    // Self-move is the exception to the emptying above: source and target are one object, so
    // clearing the source after the move would erase the result.
    kept = std::move(same);
    EXPECT_EQ(describe(TokenTree(kept)), expected);
  }
}

// Extending a stream with itself appends each of its trees once more,
// whether it is passed by copy or by move.
TEST_F(TokenTreeKinds, AStreamExtendedWithItselfKeepsEveryTree) {
  // Sizes up to and past the list's first growth.
  const char* const sources[] = {"", "a", "( a ) b", "a b c d", "a [ b ] c d e"};
  // The rows hold 0, 1, 2, 4 and 5 top-level trees; a group counts as one, whatever is inside it.
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const TokenStream original = lex(source);
    const std::string once = describe(original);

    TokenStream copied = original;
    // The list being read is also the one that grows. Growth may move its storage and leave
    // iterators dangling, and a loop that ran to the current end would keep meeting the trees it
    // had just added.
    copied.extend(copied);
    // `copied` began as a copy of `original`, so this also shows that extending one leaves the
    // other's size alone: doubling both would break the equality.
    EXPECT_EQ(copied.size(), 2 * original.size());
    EXPECT_EQ(describe(copied), once + once);

    TokenStream moved = original;
    // Taking over the argument's storage, or clearing it afterwards, would empty the target as
    // well, since they are the same stream.
    moved.extend(std::move(moved));
    EXPECT_EQ(moved.size(), 2 * original.size());
    EXPECT_EQ(describe(moved), once + once);
  }
}

// Trees made in code have no place in the source: each kind must report the call site as its span
// and carry no origin, even a punct or string literal, which is given no span here.
TEST(TokenTree, CreatedTreesSitAtTheCallSite) {
  TokenStream inner;
  inner.push(Ident("x", Span::call_site()));
  const TokenTree trees[] = {
      TokenTree(Group(Delimiter::Bracket, inner)), TokenTree(Ident("y", Span::call_site())),
      TokenTree(Punct('#', Spacing::Joint)), TokenTree(Literal::string("z"))};
  for (const TokenTree& tree : trees) {
    EXPECT_TRUE(tree.span().is_call_site());
    EXPECT_EQ(tree.origin(), kNoOrigin);
  }
  EXPECT_EQ(trees[0].group()->stream().size(), 1u);
  // Spacing is kept as given and not worked out from a neighbour: this punct is Joint although
  // nothing follows it.
  EXPECT_EQ(trees[2].punct()->spacing(), Spacing::Joint);
  EXPECT_EQ(trees[3].literal()->text(), "\"z\"");
}

}  // namespace
}  // namespace ravelin
