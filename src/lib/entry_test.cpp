// The entry point as the compiler drives it, on whole expansions: the same input gives the
// same bytes, every answer is well formed and free of internal errors, and nesting as deep
// as the compiler can lex goes through on the smallest stack a host gives a macro. These run
// under AddressSanitizer, whose leak check at exit covers every expansion here, the error
// paths included.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_call.h"
#include "host/wire.h"
#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/stack.h"

namespace qv {
namespace {

struct Expansion {
  int32_t status = -1;
  std::vector<uint8_t> bytes;
  TokenStream out;                   // decoded, source runs lexed
  std::vector<uint32_t> refs;        // the input trees handed back by reference, in order
  std::vector<uint32_t> item_roots;  // the origins of the item's top-level trees
};

using syntax::testing::LexOrDie;

// `$crate` as the compiler hands it over: one identifier, which no text lexes to.
TokenStream with_dollar_crate(const TokenStream& s) {
  TokenStream out;
  for (const TokenTree& t : s) {
    if (t.is_ident("DOLLAR_CRATE")) {
      out.push(TokenTree::ident("$crate", t.span()));
    } else if (t.is_group()) {
      out.push(TokenTree::group(t.delimiter(), with_dollar_crate(t.stream()), t.span()));
    } else {
      out.push(t);
    }
  }
  return out;
}

Expansion expand(const std::string& attr_text, const TokenStream& item) {
  TokenStream attr = LexOrDie(attr_text);
  wire::EncodedInput in = wire::encode_input(attr, item);
  entry::Call c = entry::call(in);
  Expansion e;
  e.status = c.status;
  e.bytes = std::move(c.bytes);
  if (e.status != wire::kAnswered) return e;
  ErrorOr<wire::Input> decoded = wire::decode_input(in.records.data(), in.records.size(), in.text);
  std::vector<TokenTree> inputs = wire::flatten_inputs(decoded->attr, decoded->item);
  auto lex_run = [](const std::string& source) {
    LexOptions options;
    options.origins = false;
    options.span = Span::call_site();
    ErrorOr<TokenStream> t = lex(source, options);
    EXPECT_TRUE(t.ok()) << "a source run that does not lex: " << source.substr(0, 200);
    return t.ok() ? *t : TokenStream{};
  };
  ErrorOr<wire::DecodedOutput> d =
      wire::decode_output(e.bytes.data(), e.bytes.size(), inputs, lex_run);
  EXPECT_TRUE(d.ok()) << d.error().message;
  if (d.ok()) {
    e.out = d->stream;
    e.refs = d->refs;
  }
  for (const TokenTree& t : decoded->item) e.item_roots.push_back(t.origin());
  return e;
}

bool has_internal_error(const TokenStream& out) {
  return out.to_string().find("internal error in #[instrument]") != std::string::npos;
}

struct Case {
  const char* attr;
  const char* item;
};

// Every path of an expansion: sync, async, the async-trait shape, arguments of every kind,
// and the errors (bad arguments, `const fn`, a missing skip, a body that does not parse).
const Case kCases[] = {
    {"", "fn f() {}"},
    {"level = \"debug\", skip(buf), ret",
     "fn read(fd: u32, buf: Vec<u8>) -> usize { buf.len() + fd as usize }"},
    {"name = \"load\", target = \"app\", fields(user.id = id, ?cfg, %path), err(Debug)",
     "pub async fn load<'a, T: AsRef<str>>(id: u64, cfg: &'a u8, path: T) -> Result<u8, E> "
     "{ Ok(*cfg) }"},
    {"skip_all",
     "fn run<'life0, 'async_trait>(&'life0 self) -> ::core::pin::Pin<Box<dyn "
     "::core::future::Future<Output = usize> + 'async_trait>> where 'life0: 'async_trait { "
     "Box::pin(async move { let __self = self; let __ret: usize = { 1 }; __ret }) }"},
    {"level = 9, level = 1", "fn f() {}"},
    {"", "const fn f() {}"},
    {"skip(nope)", "fn f(x: u8) {}"},
    {"ret", "fn broken(x: u8) -> u8 { let = ; x + }"},
    {"unknown = 5, ret", "fn g(r#type: u8) -> u8 { r#type }"},
    {"", "struct NotAFunction;"},
    {"ret, err",
     "fn paths(x: DOLLAR_CRATE::A) -> Result<DOLLAR_CRATE::B, DOLLAR_CRATE::E> where "
     "DOLLAR_CRATE::A: Clone { DOLLAR_CRATE::helper(x) }"},
    {"", "async fn paths(x: impl DOLLAR_CRATE::T) -> impl DOLLAR_CRATE::T { x }"},
};

TEST(Entry, EveryPathGivesTheSameWellFormedAnswerTwice) {
  for (const Case& c : kCases) {
    TokenStream item = with_dollar_crate(LexOrDie(c.item));
    Expansion first = expand(c.attr, item);
    Expansion second = expand(c.attr, item);
    ASSERT_EQ(first.status, wire::kAnswered) << c.item;
    EXPECT_EQ(first.bytes, second.bytes) << c.item;
    EXPECT_FALSE(first.out.empty()) << c.item;
    EXPECT_FALSE(has_internal_error(first.out)) << c.item << "\n" << first.out.to_string();
  }
}

// A refused expansion is its error, then the item's own trees by reference, nothing else of
// the input: the compiler gets back the very item it gave, spans and all.
TEST(Entry, ARefusalHandsTheItemBackByReference) {
  const Case refusals[] = {
      {"level = \"loud\"", "pub fn f(x: u32) -> u32 { x }"},
      {"", "const fn f() -> u8 { 1 }"},
      {"", "struct Thing { a: u8 }"},
      {"", "fn work(&self) -> u32;"},
      {"", "fn f(x: u32, y: ) { x }"},
  };
  for (const Case& c : refusals) {
    Expansion e = expand(c.attr, LexOrDie(c.item));
    ASSERT_EQ(e.status, wire::kAnswered) << c.item;
    EXPECT_EQ(e.refs, e.item_roots) << c.item;
    EXPECT_TRUE(e.out.to_string().find("compile_error") != std::string::npos) << c.item;
    EXPECT_FALSE(has_internal_error(e.out)) << c.item;
  }
}

// Runs `f` on a thread with a 2 MiB stack, the least a host gives a macro.
void on_host_stack(void (*f)()) {
  ASSERT_TRUE(syntax::run_with_stack(
      2 * 1024 * 1024, [](void* arg) { reinterpret_cast<void (*)()>(arg)(); },
      reinterpret_cast<void*>(f)));
}

// The compiler lexes about 10,500 nested delimiters on its 8 MiB thread before it overflows
// its own stack; macro arguments that deep go through untouched.
TEST(Entry, NestingAsDeepAsTheCompilerLexesGoesThroughOnAHostStack) {
  on_host_stack([] {
    const int depth = 20000;
    std::string nest = std::string(depth, '(') + "x" + std::string(depth, ')');
    Expansion e =
        expand("level = \"debug\"", LexOrDie("fn f() -> usize { stringify!" + nest + ".len() }"));
    ASSERT_EQ(e.status, wire::kAnswered);
    EXPECT_FALSE(has_internal_error(e.out));
    EXPECT_TRUE(e.out.to_string().find(nest) != std::string::npos);
  });
}

}  // namespace
}  // namespace qv
