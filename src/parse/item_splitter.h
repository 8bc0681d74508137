// Splits the annotated item into its outer attributes, signature and body.
#pragma once

#include "../../host/token_stream.h"
#include "../lib/error.h"

namespace ravelin {

// One outer attribute at the front of the item, its trees as received.
class Attribute {
 public:
  Attribute(TokenTree pound, TokenTree brackets, Optional<Ident> path);

  // The first tree inside the brackets, when it is an identifier.
  const Optional<Ident>& path() const { return path_; }

  // True when the path's display text is `name`; false without a path.
  bool path_is_ident(TextView name) const;
  // Appends the `#` and the bracket group, unchanged.
  void to_tokens(TokenStream& output) const;

 private:
  TokenTree pound_;
  TokenTree brackets_;
  Optional<Ident> path_;
};

struct SplitItem {
  List<Attribute> attrs;
  // Every tree between the attributes and the body.
  List<TokenTree> signature;
  // The item's last tree, a brace group, seen through invisible groups.
  TokenTree body;
};

// Three outcomes: an attribute, none (nothing consumed), or an error.
using NextAttr = Result<Optional<Attribute>>;

Result<SplitItem> parse_input(TokenStream item);
NextAttr parse_next_attr(TreeCursor& cursor);
// Every tree but the last; the cursor is left at the last one.
List<TokenTree> parse_signature(TreeCursor& cursor);

}  // namespace ravelin
