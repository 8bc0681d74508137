// Looking through invisible groups without walking more than needed. Each
// walk keeps its own stack, so nesting depth costs no native stack.
#include "invisible_groups.h"

#include <cstddef>
#include <utility>

namespace ravelin {
namespace {

bool is_invisible(const TokenTree& tree) { return tree.is_group(Delimiter::None); }

}  // namespace

TokenTree look_through_invisible(TokenTree tree) {
  while (is_invisible(tree)) {
    // Two trees are enough to tell "exactly one".
    TokenStream contents = tree.group()->stream_prefix(2);
    if (contents.size() != 1) break;
    tree = contents[0];
  }
  return tree;
}

Optional<TokenTree> first_visible_tree(const Group& group) {
  struct Level {
    Group group;
    TokenStream trees;
    std::size_t next;
    bool whole;
  };
  // Usually the first tree of each level decides; a level's other trees are
  // fetched only behind an empty invisible group.
  List<Level> levels;
  levels.push_back({group, group.stream_prefix(1), 0, false});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.trees.size()) {
      if (level.whole || level.trees.empty()) {
        levels.pop_back();
        continue;
      }
      level.trees = level.group.stream();
      level.whole = true;
      continue;
    }
    const TokenTree& tree = level.trees[level.next++];
    if (!is_invisible(tree)) return tree;
    Group inner = *tree.group();
    TokenStream first = inner.stream_prefix(1);
    levels.push_back({std::move(inner), std::move(first), 0, false});
  }
  return Optional<TokenTree>();
}

TokenStream flatten_invisible(const TokenStream& stream) {
  TokenStream flat;
  struct Level {
    TokenStream trees;
    std::size_t next;
  };
  List<Level> levels;
  levels.push_back({stream, 0});
  while (!levels.empty()) {
    auto& [trees, next] = levels.back();
    if (next == trees.size()) {
      levels.pop_back();
      continue;
    }
    const TokenTree& tree = trees[next++];
    if (is_invisible(tree)) {
      TokenStream contents = tree.group()->stream();
      levels.push_back({std::move(contents), 0});
    } else {
      flat.push(tree);
    }
  }
  return flat;
}

}  // namespace ravelin
