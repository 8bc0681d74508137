// Splits the leading inner attributes off a body.
#include "inner_attributes.h"

#include <cstddef>

#include "../../host/assertion.h"

namespace ravelin {
namespace {

// Whether `trees[start..]` begins like `# ! [...]`, as far as it goes.
bool starts_inner_attr(const TokenStream& trees, std::size_t start) {
  if (start < trees.size() && !trees[start].is_punct('#')) return false;
  if (start + 1 < trees.size() && !trees[start + 1].is_punct('!')) return false;
  if (start + 2 < trees.size() && !trees[start + 2].is_group(Delimiter::Bracket)) return false;
  return start < trees.size();
}

}  // namespace

BodyParts parse_inner_attrs(const TokenTree& body) {
  RAVELIN_ASSERT(body.group() != nullptr);
  const Group& group = *body.group();
  // Fetch a growing prefix until it holds a tree that ends the attributes,
  // or the whole body.
  std::size_t limit = 1;
  TokenStream head = group.stream_prefix(limit);
  std::size_t attrs_end = 0;
  for (;;) {
    while (attrs_end + 3 <= head.size() && starts_inner_attr(head, attrs_end)) attrs_end += 3;
    const bool more_in_body = head.size() == limit;
    const bool undecided = attrs_end == head.size() || starts_inner_attr(head, attrs_end);
    if (!more_in_body || !undecided) break;
    limit *= 4;
    head = group.stream_prefix(limit);
  }
  if (attrs_end == 0) return BodyParts{TokenStream(), body};

  BodyParts parts{TokenStream(), body};
  TokenStream rest;
  bool rest_has_invisible_group = false;
  // The prefix may already be the whole body.
  const TokenStream contents = head.size() < limit ? std::move(head) : group.stream();
  for (std::size_t index = 0; index < contents.size(); ++index) {
    if (index < attrs_end) {
      parts.inner_attrs.push(contents[index]);
    } else {
      rest_has_invisible_group |= contents[index].is_group(Delimiter::None);
      rest.push(contents[index]);
    }
  }
  if (rest_has_invisible_group) {
    // A new group holds its trees one by one, and the compiler parses an
    // invisible group that a macro returns so as if it were not there:
    // `$e * 2` with `$e` = `1 + 1` would become `1 + 1 * 2`. The body then
    // stays whole, as the tail of a block of its own, where lint attributes
    // may stand; the copies in front apply to the whole function.
    TokenStream whole;
    whole.push(body);
    parts.block = Group(Delimiter::Brace, std::move(whole));
    return parts;
  }
  Group block(Delimiter::Brace, std::move(rest));
  block.set_span(group.span());
  parts.block = std::move(block);
  return parts;
}

}  // namespace ravelin
