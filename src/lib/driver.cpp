#include "lib/driver.h"

#ifdef QUORVEL_BENCH_NEW_TOKENS
#include "syntax/template.h"
#endif

namespace qv {

TokenStream instrument(const TokenStream& /*attr*/, const TokenStream& item) {
  // The expansion proper arrives with the argument and code-generation work; until then the
  // item makes the full round trip through the engine and comes back as it was.
#ifdef QUORVEL_BENCH_NEW_TOKENS
  // Benchmark builds only (bench/bridge): a block of new tokens about the size of an
  // instrumented body, to measure what handing new tokens to the compiler costs.
  TokenStream out = item;
  out.append(
      tmpl("#[allow(dead_code, clippy::all)] const _: () = { let __quorvel_attr_span: () = (); "
           "if ::core::option::Option::Some(1u8).is_some() || ::core::cfg!(debug_assertions) { "
           "let _x = ::core::primitive::u8::MAX; let _y = [0u8; 4]; "
           "let _z = (1, \"f\", ::core::module_path!()); } __quorvel_attr_span };"));
  return out;
#else
  return item;
#endif
}

}  // namespace qv
