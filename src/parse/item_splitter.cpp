// The item splitter: attributes at the front, then the signature, then the
// body, which is the item's last tree.
#include "item_splitter.h"

#include "invisible_groups.h"

namespace ravelin {
namespace {

Error not_a_function() {
  return Error(Span::call_site(), "`#[ravelin]` can be applied only to functions");
}

}  // namespace

Attribute::Attribute(TokenTree pound, TokenTree brackets, Optional<Ident> path)
    : pound_(std::move(pound)), brackets_(std::move(brackets)), path_(std::move(path)) {}

bool Attribute::path_is_ident(TextView name) const { return path_.has_value() && *path_ == name; }

void Attribute::to_tokens(TokenStream& output) const {
  output.push(pound_);
  output.push(brackets_);
}

NextAttr parse_next_attr(TreeCursor& cursor) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_punct('#')) return Optional<Attribute>();
  TokenTree pound = std::move(*cursor.take());

  next = cursor.peek();
  if (next == nullptr || !next->is_group(Delimiter::Bracket)) {
    const Span span = next != nullptr ? next->span() : Span::call_site();
    return Error(span, "expected `[`");
  }
  TokenTree brackets = std::move(*cursor.take());

  // Only the first tree inside the brackets is looked at; `#[$meta]` from a
  // `macro_rules!` puts it inside an invisible group.
  Optional<Ident> path;
  const Optional<TokenTree> first = first_visible_tree(*brackets.group());
  if (first) {
    if (const Ident* ident = first->ident()) path = *ident;
  }
  return Optional<Attribute>(Attribute(std::move(pound), std::move(brackets), std::move(path)));
}

List<TokenTree> parse_signature(TreeCursor& cursor) {
  // A brace group can stand in a signature (`-> T<{ N }>`, `where [(); { N }]:`),
  // but a body is always an item's last tree.
  List<TokenTree> signature;
  while (cursor.remaining() > 1) signature.push_back(std::move(*cursor.take()));
  return signature;
}

Result<SplitItem> parse_input(TokenStream item) {
  TreeCursor cursor(std::move(item));
  List<Attribute> attrs;
  for (;;) {
    NextAttr next = parse_next_attr(cursor);
    if (!next.ok()) return std::move(next.error());
    if (!next.value()) break;
    attrs.push_back(std::move(*next.value()));
  }
  List<TokenTree> signature = parse_signature(cursor);
  Optional<TokenTree> last = cursor.take();
  if (!last) return not_a_function();
  // `$body:block` from a `macro_rules!` arrives inside an invisible group.
  TokenTree body = look_through_invisible(std::move(*last));
  if (!body.is_group(Delimiter::Brace)) return not_a_function();
  return SplitItem{std::move(attrs), std::move(signature), std::move(body)};
}

}  // namespace ravelin
