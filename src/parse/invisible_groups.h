// Invisible groups: the `None`-delimited groups that `macro_rules!` puts
// around the fragments it substitutes. Rust's grammar sees through them,
// and so does every place where the core looks at a tree.
#pragma once

#include "../../host/token_stream.h"

namespace ravelin {

// The tree that `tree` stands for: the one tree inside any number of
// invisible groups around it, or `tree` itself.
TokenTree look_through_invisible(TokenTree tree);

// The first tree of `group` that is not an invisible group, searched inside
// the invisible groups at its front; empty when there is none.
Optional<TokenTree> first_visible_tree(const Group& group);

// `stream` with every invisible group, at any depth of them, replaced by
// its contents. Visible groups are kept whole.
TokenStream flatten_invisible(const TokenStream& stream);

}  // namespace ravelin
