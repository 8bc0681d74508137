// The item splitter: attributes at the front, then the signature up to the
// first top-level brace group, which is the body.
#include "item_splitter.h"

namespace ravelin {

Attribute::Attribute(TokenTree pound, TokenTree brackets, std::optional<Ident> path)
    : pound_(std::move(pound)), brackets_(std::move(brackets)), path_(std::move(path)) {}

bool Attribute::path_is_ident(std::string_view name) const {
  return path_.has_value() && *path_ == name;
}

void Attribute::to_tokens(TokenStream& output) const {
  output.push(pound_);
  output.push(brackets_);
}

NextAttr parse_next_attr(TreeCursor& cursor) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_punct('#')) return std::optional<Attribute>();
  TokenTree pound = *cursor.take();

  next = cursor.peek();
  if (next == nullptr || !next->is_group(Delimiter::Bracket)) {
    const Span span = next != nullptr ? next->span() : Span::call_site();
    return Error(span, "expected `[`");
  }
  TokenTree brackets = *cursor.take();

  // Only the first tree inside the brackets is looked at.
  std::optional<Ident> path;
  const TokenStream contents = brackets.group()->stream();
  if (!contents.empty()) {
    if (const Ident* ident = contents[0].ident()) path = *ident;
  }
  return std::optional<Attribute>(
      Attribute(std::move(pound), std::move(brackets), std::move(path)));
}

std::vector<TokenTree> parse_signature(TreeCursor& cursor) {
  std::vector<TokenTree> signature;
  for (const TokenTree* next = cursor.peek(); next != nullptr && !next->is_group(Delimiter::Brace);
       next = cursor.peek()) {
    signature.push_back(*cursor.take());
  }
  return signature;
}

Result<SplitItem> parse_input(TokenStream item) {
  TreeCursor cursor(std::move(item));
  std::vector<Attribute> attrs;
  for (;;) {
    NextAttr next = parse_next_attr(cursor);
    if (!next.ok()) return std::move(next.error());
    if (!next.value()) break;
    attrs.push_back(std::move(*next.value()));
  }
  std::vector<TokenTree> signature = parse_signature(cursor);
  std::optional<TokenTree> body = cursor.take();
  if (!body) return Error(Span::call_site(), "`#[ravelin]` can be applied only to functions");
  return SplitItem{std::move(attrs), std::move(signature), std::move(*body)};
}

}  // namespace ravelin
