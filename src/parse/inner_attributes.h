// The inner attributes at the start of a body, which cannot stay where the
// body becomes a closure.
#pragma once

#include "../../host/token_stream.h"

namespace ravelin {

struct BodyParts {
  // The leading `#![...]` attributes, inner doc comments included, as received.
  TokenStream inner_attrs;
  // The body without them: the received group itself when it has none, else
  // a new brace group at the received group's span; or, when the trees after
  // them include an invisible group, a new brace group (call site) around
  // the received body, inner attributes and all.
  TokenTree block;
};

// `body` is a group. Looks at its leading trees only, unless it has inner
// attributes.
BodyParts parse_inner_attrs(const TokenTree& body);

}  // namespace ravelin
