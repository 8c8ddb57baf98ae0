// Errors as values: one message and the range of source it is about.
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "host/tokens.h"

namespace qv {

struct Diagnostic {
  std::string message;
  Span start;
  Span end;

  Diagnostic() = default;
  Diagnostic(std::string msg, Span at);
  Diagnostic(std::string msg, Span from, Span to);
  // Out of line: every error returned or passed on moves and destroys one, and the string's
  // code inlined at each of those places was a large share of the parser's.
  Diagnostic(const Diagnostic& other);
  Diagnostic(Diagnostic&& other) noexcept;
  Diagnostic& operator=(const Diagnostic& other);
  Diagnostic& operator=(Diagnostic&& other) noexcept;
  ~Diagnostic();
};

// `::core::compile_error! { "message" }`: the path and `!` on the start span, the braces and
// the string on the end span, so the compiler underlines the whole range.
TokenStream to_compile_error(const Diagnostic& d);

// Thrown when a value is taken from an error or an error from a value: a fault in the engine,
// which the entry turns into a compile error.
[[noreturn]] void wrong_error_or_access(bool wanted_value);

// A value or the one error that stopped it. A plain tagged union rather than `std::variant`:
// it is instantiated for every result type of the parser, and the variant's machinery was a
// large share of the engine's compile time.
template <class T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  ErrorOr(Diagnostic error) : ok_(false) { new (&error_) Diagnostic(std::move(error)); }
  ErrorOr(const ErrorOr& o) : ok_(o.ok_) { construct_from(o); }
  ErrorOr(ErrorOr&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : ok_(o.ok_) {
    construct_from(std::move(o));
  }
  ErrorOr& operator=(const ErrorOr& o) {
    if (this != &o) assign(o);
    return *this;
  }
  ErrorOr& operator=(ErrorOr&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &o) assign(std::move(o));
    return *this;
  }
  ~ErrorOr() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& value() & { return checked_value(); }
  const T& value() const& { return const_cast<ErrorOr*>(this)->checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Diagnostic& error() const& { return const_cast<ErrorOr*>(this)->checked_error(); }
  Diagnostic&& error() && { return std::move(checked_error()); }

 private:
  T& checked_value() {
    if (!ok_) wrong_error_or_access(true);
    return value_;
  }
  Diagnostic& checked_error() {
    if (ok_) wrong_error_or_access(false);
    return error_;
  }
  template <class Other>
  void construct_from(Other&& o) {
    if (ok_)
      new (&value_) T(std::forward<Other>(o).value_);
    else
      new (&error_) Diagnostic(std::forward<Other>(o).error_);
  }
  template <class Other>
  void assign(Other&& o) {
    destroy();
    ok_ = o.ok_;
    construct_from(std::forward<Other>(o));
  }
  void destroy() {
    if (ok_)
      value_.~T();
    else
      error_.~Diagnostic();
  }

  bool ok_;
  union {
    T value_;
    Diagnostic error_;
  };
};

// What an operation that reads or builds in place returns when it has no value to give.
struct Success {};

}  // namespace qv

// Propagates the error of an ErrorOr expression, else binds its value.
#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)
#define QV_TRY(var, expr)                                                  \
  auto QV_CONCAT(var, _or) = (expr);                                       \
  if (!QV_CONCAT(var, _or)) return std::move(QV_CONCAT(var, _or)).error(); \
  auto var = std::move(QV_CONCAT(var, _or)).value()

// Propagates the error of an ErrorOr expression; its value, if any, is not wanted.
#define QV_RETURN_IF_ERROR(expr)                           \
  do {                                                     \
    auto qv_result_ = (expr);                              \
    if (!qv_result_) return std::move(qv_result_).error(); \
  } while (false)
