// The one error an expansion can end with, and its compile-error form.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "../../host/token_stream.h"

namespace ravelin {

class Error {
 public:
  // Stores both values unchanged; checks nothing.
  Error(Span span, std::string message) : span_(span), message_(std::move(message)) {}
  Error(Error&&) = default;
  Error& operator=(Error&&) = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  Span span() const { return span_; }
  const std::string& message() const { return message_; }

  // `compile_error!{"MESSAGE"}`, every token at the error's span.
  TokenStream into_compile_error() &&;

 private:
  Span span_;
  std::string message_;
};

// A value or the error that prevented it.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  Error& error() { return std::get<1>(state_); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace ravelin
