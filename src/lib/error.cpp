// The compile-error form of an `Error`.
#include "error.h"

namespace ravelin {

TokenStream Error::into_compile_error() && {
  Literal message = Literal::string(message_);
  message.set_span(span_);

  TokenStream output;
  output.push(Ident("compile_error", span_));
  Punct bang('!', Spacing::Alone);
  bang.set_span(span_);
  output.push(bang);

  TokenStream inner;
  inner.push(std::move(message));
  // Braces let the macro call stand as an item without a closing semicolon, so it can directly
  // follow the received item when the driver appends it.
  Group braces(Delimiter::Brace, std::move(inner));
  braces.set_span(span_);
  output.push(std::move(braces));

  message_.clear();
  return output;
}

}  // namespace ravelin
