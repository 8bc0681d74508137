// The one error an expansion can end with, and its compile-error form.
#pragma once

#include <utility>

#include "../../host/token_stream.h"

namespace ravelin {

class Error {
 public:
  // Stores both values unchanged; checks nothing.
  Error(Span span, Text message) : span_(span), message_(std::move(message)) {}
  Error(Error&&) = default;
  Error& operator=(Error&&) = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  Span span() const { return span_; }
  const Text& message() const { return message_; }

  // `compile_error!{"MESSAGE"}`, every token at the error's span.
  TokenStream into_compile_error() &&;

 private:
  Span span_;
  Text message_;
};

// A value or the error that prevented it. Not std::variant: see "Headers
// the core may include" in CONTRIBUTING.md.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  // Each throws EmptyOptionalAccess when the result is the other one.
  T& value() { return value_.value(); }
  const T& value() const { return value_.value(); }
  Error& error() { return error_.value(); }
  const Error& error() const { return error_.value(); }

 private:
  Optional<T> value_;
  Optional<Error> error_;
};

}  // namespace ravelin
