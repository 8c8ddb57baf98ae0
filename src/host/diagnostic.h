// Errors as values: one message and the range of source it is about.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "host/tokens.h"

namespace qv {

struct Diagnostic {
  std::string message;
  Span start;
  Span end;

  Diagnostic() = default;
  Diagnostic(std::string msg, Span at) : message(std::move(msg)), start(at), end(at) {}
  Diagnostic(std::string msg, Span from, Span to) : message(std::move(msg)), start(from), end(to) {}
};

// `::core::compile_error! { "message" }`: the path and `!` on the start span, the braces and
// the string on the end span, so the compiler underlines the whole range.
TokenStream to_compile_error(const Diagnostic& d);

// A value or the one error that stopped it.
template <class T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : v_(std::move(value)) {}
  ErrorOr(Diagnostic error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Diagnostic& error() const& { return std::get<1>(v_); }
  Diagnostic&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Diagnostic> v_;
};

}  // namespace qv
