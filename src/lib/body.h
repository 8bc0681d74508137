// The rewritten body: the body as written, as a closure handed to the runtime.
#pragma once

#include "../../host/token_stream.h"
#include "../settings/settings.h"

namespace ravelin {

// `::ravelin2::entry_point(CLOSURE, FLAG)`, every created token at the call
// site; CLOSURE is `|| BODY`, inside `::std::panic::AssertUnwindSafe(...)`
// when that setting is on, and FLAG is whether `ProcMacroHack` is set.
TokenStream gen_body(const TokenTree& body, const Settings& settings);

}  // namespace ravelin
