// The expansion driver, which the C entry runs.
#pragma once

#include "../../host/token_stream.h"
#include "../parse/item_splitter.h"
#include "error.h"

namespace ravelin {

// The rewritten item, or why it cannot be rewritten.
Result<TokenStream> impl_ravelin(TokenStream args, TokenStream item);

// What the attribute returns for an item it cannot rewrite: the item as
// received, then `error` as a `compile_error!`.
TokenStream item_with_error(TokenStream item, Error error);

}  // namespace ravelin
