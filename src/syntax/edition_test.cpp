// Code of the 2015 edition: `async`, `await`, `dyn` and `try` as plain names wherever the
// newer keyword reading does not apply, next to the forms that keep that reading.
#include <gtest/gtest.h>

#include <string>

#include "syntax/parse_test_util.h"

namespace qv::syntax {
namespace {

using testing::Contains;
using testing::LexOrDie;

struct EditionCase {
  const char* src;            // a function
  NodeKind contains;          // a node kind its tree must hold
  NodeKind lacks = contains;  // and one it must not (same kind: nothing checked)
};

void ExpectFunction(const EditionCase& tc) {
  SCOPED_TRACE(tc.src);
  TokenStream ts = LexOrDie(tc.src);
  auto r = parse_item_fn(ts);
  ASSERT_TRUE(r) << r.error().message << " at " << testing::At(r.error());
  EXPECT_EQ(to_tokens(**r), ts);
  EXPECT_TRUE(Contains(**r, tc.contains)) << kind_name(tc.contains);
  if (tc.lacks != tc.contains) {
    EXPECT_FALSE(Contains(**r, tc.lacks)) << kind_name(tc.lacks);
  }
}

constexpr NodeKind kPath = NodeKind::ExprPath, kDyn = NodeKind::TypeDynTrait;

TEST(Edition2015, KeywordsOfLaterEditionsAsNames) {
  const EditionCase cases[] = {
      {"fn params(async: u8, await: u8, dyn: u8, try: u8) -> u8 { async + await + dyn + try }",
       kPath},
      {"fn f() { let try_replacement = try::replacement(); }", NodeKind::ExprCall},
      {"fn f() { let async = 1; let await = async; await }", NodeKind::PatIdent},
      {"fn f() -> u8 { dyn::make() }", NodeKind::ExprCall, kDyn},
      // Macros write `dyn ::path::Trait`; it cannot be told from `dyn::Trait` by its tokens.
      {"fn f() -> Box<dyn ::core::future::Future<Output = ()> + Send> { x }", kDyn},
      {"fn f(x: Box<dyn>, y: &dyn) -> dyn { x }", NodeKind::TypePath, kDyn},
      {"fn try() {}", NodeKind::Block},
      {"fn f<async, dyn: async::Marker>(x: async) where dyn: Copy {}", NodeKind::TypeParam},
      {"fn f() { match x { S { async, try: dyn } => await(async), _ => {} } }",
       NodeKind::PatStruct},
      {"fn f() { S { async, await: 1 }; x.async; x.try(); }", NodeKind::ExprStruct},
      {"fn f() { await!(x); try!(y); let v = try!(z)?; }", NodeKind::StmtMacro},
      {"fn f() { async(1); async::f(); let f = |async, dyn| async; }", NodeKind::ExprClosure},
      {"fn f(x: impl Iterator<Item = async>) -> <dyn as try>::Output {}", NodeKind::AssocArg},
      {"fn f() { try::<u8>(); }", NodeKind::GenericArgs},
  };
  for (const EditionCase& tc : cases) ExpectFunction(tc);
}

// Where the keyword reading applies it is kept, in every edition.
TEST(Edition2015, NewerReadingsKept) {
  const EditionCase cases[] = {
      {"async fn f() { x.await }", NodeKind::ExprAwait, NodeKind::ExprField},
      {"fn f() { let a = async { 1 }; let b = async move { 2 }; }", NodeKind::ExprAsync,
       NodeKind::ExprStruct},
      {"fn f() { let c = async |x| x; let d = async move |x| x; let e = async || 1; }",
       NodeKind::ExprClosure, NodeKind::ExprBinary},
      {"fn f(x: &dyn Trait, y: Box<dyn Fn() + Send>, z: Box<dyn 'static + Trait>) {}", kDyn},
      {"fn f(x: Box<dyn for<'a> Fn(&'a u8)>, y: &dyn (Trait)) {}", kDyn},
      {"fn f() { let t = try { 1 }; }", NodeKind::ExprBlock, NodeKind::ExprStruct},
      {"fn f() { async fn inner() {} }", NodeKind::StmtItem},
      {"fn f<F: async Fn()>(f: F) {}", NodeKind::TypeBound},
  };
  for (const EditionCase& tc : cases) ExpectFunction(tc);
}

// Other forms that edition-2015 code writes.
TEST(Edition2015, OlderForms) {
  const EditionCase cases[] = {
      {"fn f() { extern crate alloc; extern crate core as c; }", NodeKind::ItemVerbatim},
      {"fn f() { static async: u8 = 0; const try: u8 = 1; async + try }", NodeKind::ItemVerbatim},
      {"fn f() { let g = static async || 1; }", NodeKind::ExprClosure, NodeKind::ItemVerbatim},
      {"fn f(x: u8) -> bool { match x { 0...9 => true, b'a'...b'z' => true, _ => false } }",
       NodeKind::PatRange},
      {"fn f(x: Box<Trait + Send>, y: &Trait) -> Box<Fn() -> u8> { x }", kDyn},
      {"fn f() -> Result<(), E> { try!(g()); Ok(try!(h())) }", NodeKind::ExprMacro},
  };
  for (const EditionCase& tc : cases) ExpectFunction(tc);
}

}  // namespace
}  // namespace qv::syntax
