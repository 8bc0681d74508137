// The attribute entry and the expansion driver.
#pragma once

#include "../../host/token_stream.h"
#include "../parse/item_splitter.h"
#include "error.h"

namespace ravelin {

// Whether an attribute marks the item as `proc_macro`, `proc_macro_derive`
// or `proc_macro_attribute`.
bool is_proc_macro(const List<Attribute>& attrs);
bool detect_proc_macro_hack(const List<Attribute>& attrs);

// The rewritten item, or why it cannot be rewritten.
Result<TokenStream> impl_ravelin(TokenStream args, TokenStream item);

// The attribute entry: the rewritten item, or the item as received followed
// by one `compile_error!`. Always returns a stream.
TokenStream ravelin(TokenStream args, TokenStream item);

// What the attribute returns for an item it cannot rewrite: the item as
// received, then `error` as a `compile_error!`.
TokenStream item_with_error(TokenStream item, Error error);

}  // namespace ravelin
