// Running deeply recursive work on a thread of its own with a large stack.
//
// The host runs the macro on whatever stack it has (at least 2 MiB, often 8 MiB, some of it
// already used by the compiler). Ordinary functions parse and print within a small part of
// that; only syntax nested hundreds of levels deep needs more. Such work is handed to a
// fresh thread whose stack is reserved (not committed) up front and joined at once, so no
// state outlives the call.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

#include "syntax/cursor.h"

namespace qv::syntax {

// What the deepest parse and walk that the nesting limits allow need, with room to spare:
// see the figures where the limits are defined (cursor.h). Only touched pages cost memory.
// The sanitizers' instrumented frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kLargeStackBytes = size_t{2} << 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr size_t kLargeStackBytes = size_t{2} << 30;
#else
inline constexpr size_t kLargeStackBytes = size_t{256} << 20;
#endif
#else
inline constexpr size_t kLargeStackBytes = size_t{256} << 20;
#endif

// Runs `fn(arg)` on a new thread with a stack of `bytes` and waits for it. False when no such
// thread could be made (then `fn` did not run). `fn` must not throw: on_large_stack carries
// exceptions across.
bool run_with_stack(size_t bytes, void (*fn)(void*), void* arg);

// Calls `f()` on a large stack and returns its result, or nothing when no thread could be
// made; an exception `f` throws is rethrown here.
template <class F>
auto on_large_stack(F&& f) -> std::optional<decltype(f())> {
  using R = decltype(f());
  struct Job {
    F* f;
    std::optional<R> result;
    std::exception_ptr error;
  };
  Job job{&f, std::nullopt, nullptr};
  bool ran = run_with_stack(
      kLargeStackBytes,
      [](void* p) {
        Job& j = *static_cast<Job*>(p);
        try {
          j.result.emplace((*j.f)());
        } catch (...) {
          j.error = std::current_exception();
        }
      },
      &job);
  if (!ran) return std::nullopt;
  if (job.error) std::rethrow_exception(job.error);
  return std::move(job.result);
}

// Runs `parse(ctx)` on the caller's stack with the shallow depth limit and, when that parse
// met the limit, again on a large stack with every level up to kMaxDepth; that second result
// wins. Met the limit, not failed: a reader that tries one alternative and falls back to
// another (an invisible group kept as one opaque token, say) can succeed with a lesser
// reading after the limit stopped the first. A parse that never met the limit is never run
// twice. Without a large stack the first result stands.
template <class Parse>
auto parse_shallow_then_deep(Parse&& parse) -> decltype(parse(std::declval<ParseContext&>())) {
  ParseContext shallow;
  auto first = parse(shallow);
  if (!shallow.stopped_shallow) return first;
  auto deep = on_large_stack([&parse] {
    ParseContext large;
    large.depth_limit = ParseContext::kMaxDepth;
    return parse(large);
  });
  if (!deep) return first;
  return std::move(*deep);
}

}  // namespace qv::syntax
