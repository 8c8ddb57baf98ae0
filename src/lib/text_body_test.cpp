// A function's body first crosses as text; whenever the entry answers from that text, the
// answer must be byte for byte the one the full walk of its trees gives, and otherwise it
// must ask for the trees (kNeedsTrees), never fail. Checked over every expansion case of the
// test data, printed two ways (compact and laid out, as the compiler's printing may differ from
// ours), and over the shapes where text and trees part: `$crate`, invisible groups, inner
// attributes, bodies that do not lex or parse from their printing.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "entry_call.h"
#include "host/wire.h"
#include "lib/expansion_cases_test_util.h"
#include "syntax/lexer.h"
#include "syntax/parse_test_util.h"
#include "syntax/pretty.h"

namespace qv {
namespace {

namespace cases = expansion_cases;
using entry::Verdict;

using syntax::testing::LexOrDie;

// Trees as the compiler hands them but no text lexes to: `DOLLAR_CRATE` is the one identifier
// `$crate`, `NONE(...)` an invisible group (a `macro_rules` fragment) around its contents.
TokenStream as_compiler_hands(const TokenStream& s) {
  TokenStream out;
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (t.is_ident("DOLLAR_CRATE")) {
      out.push(TokenTree::ident("$crate", t.span()));
    } else if (t.is_ident("NONE") && i + 1 < s.size() &&
               s[i + 1].is_group(Delimiter::Parenthesis)) {
      out.push(TokenTree::group(Delimiter::None, as_compiler_hands(s[++i].stream())));
    } else if (t.is_group()) {
      out.push(TokenTree::group(t.delimiter(), as_compiler_hands(t.stream()), t.span()));
    } else {
      out.push(t);
    }
  }
  return out;
}

const wire::PrintFn kPrinters[] = {nullptr, [](const TokenStream& s) { return syntax::pretty(s); }};
const char* const kPrinterNames[] = {"compact", "laid out"};

// Both ways with every printer; the verdict of the compact printing.
Verdict expect_same_or_trees(const TokenStream& attr, const TokenStream& item,
                             const std::string& what) {
  Verdict first = Verdict::Same;
  for (size_t p = 0; p < std::size(kPrinters); ++p) {
    entry::Comparison c = entry::compare(attr, item, kPrinters[p]);
    if (p == 0) first = c.verdict;
    EXPECT_NE(c.trees.status, wire::kNeedsTrees) << what << ": the full walk asked for trees";
    EXPECT_TRUE(c.verdict != Verdict::Differs && c.verdict != Verdict::BadStatus)
        << what << " (" << kPrinterNames[p] << "): " << entry::verdict_name(c.verdict)
        << ", text status " << c.text.status << ", trees status " << c.trees.status;
  }
  return first;
}

// ---- every case of the expansion test data ----

TEST(TextBody, EveryTestDataCaseAnswersFromTextAsFromTrees) {
  std::vector<std::string> files = cases::list();
  ASSERT_FALSE(files.empty());
  size_t from_text = 0;
  for (const std::string& name : files) {
    std::optional<cases::Case> c = cases::load(name);
    if (!c) continue;
    const TokenStream& attr = c->args;
    const TokenStream& item = c->item;
    if (expect_same_or_trees(attr, item, name) == Verdict::Same) ++from_text;
    // The same with `$crate` paths and invisible groups where the compiler would have them.
    TokenStream wrapped;
    wrapped.push(TokenTree::group(Delimiter::None, item[item.size() - 1].stream()));
    TokenStream variant = item;
    variant[variant.size() - 1] = TokenTree::group(Delimiter::Brace, wrapped);
    expect_same_or_trees(attr, variant, name + " (body in an invisible group)");
  }
  // Most expansions only wrap the body: were none answered from text, the check would be void.
  EXPECT_GT(from_text, files.size() / 4);
}

// ---- hand-picked shapes ----

struct Case {
  const char* name;
  const char* attr;
  const char* item;  // DOLLAR_CRATE and NONE(...) as as_compiler_hands reads them
  Verdict expected;  // with the compact printing
};

const Case kCases[] = {
    {"plain", "", "fn f(x: u8) -> u8 { x + 1 }", Verdict::Same},
    {"arguments", "level = \"debug\", skip(b), fields(n = 1), ret, err",
     "pub fn f(a: u8, b: Vec<u8>) -> Result<u8, String> { Ok(a) }", Verdict::Same},
    {"async", "ret", "async fn f(a: u8) -> u8 { a }", Verdict::Same},
    {"bad arguments", "level = 9, level = 1", "fn f() { let x = 1; }", Verdict::Same},
    {"unknown argument", "nope = 5", "fn f() {}", Verdict::Same},
    // A body without a tail expression is handed back as it came, from the text too.
    {"empty body under a return type", "", "fn f() -> u8 {}", Verdict::Same},
    {"no tail under a return type", "", "fn f(a: u8) -> u8 { let b = a; }", Verdict::Same},
    {"no tail, no return type", "", "fn f(a: u8) { let b = a; }", Verdict::Same},
    // The precise reading refuses a `const fn`, the tolerant one instruments it: which of the two
    // the trees get is not known from text (the first cases below are why).
    {"const fn", "", "const fn f() -> u8 { 1 }", Verdict::NeedsTrees},
    {"const fn with a struct literal of a path fragment", "",
     "const fn f() -> S { NONE(S) { x: 1 } }", Verdict::NeedsTrees},
    {"const fn with a block fragment", "",
     "const fn f() -> u8 { if c NONE({ 1 }) else NONE({ 2 }) }", Verdict::NeedsTrees},
    {"const fn with an expression statement before its tail", "",
     "const fn f() -> u8 { NONE(match x { _ => 1 }) 2 }", Verdict::NeedsTrees},
    {"doc comment inside", "", "fn f() {\n/// a doc comment on a statement\nlet x = 1;\n x; }",
     Verdict::Same},
    {"inner attributes", "", "fn f() { #![allow(unused)] #![doc = \"x\"] let x = 1; }",
     Verdict::NeedsTrees},
    {"async-trait shape", "skip_all",
     "fn run<'life0, 'async_trait>(&'life0 self) -> ::core::pin::Pin<Box<dyn "
     "::core::future::Future<Output = usize> + 'async_trait>> where 'life0: 'async_trait { "
     "Box::pin(async move { let __self = self; let __ret: usize = { 1 }; __ret }) }",
     Verdict::NeedsTrees},
    // A body the expansion only wraps is not read: whether it parses changes nothing.
    {"body does not parse", "ret", "fn f(x: u8) -> u8 { let = ; x + }", Verdict::Same},
    {"const fn whose body does not parse", "", "const fn f() { let = ; }", Verdict::NeedsTrees},
    {"not a function", "", "struct S { a: u8 }", Verdict::NeedsTrees},
    {"last tree not a brace group", "", "fn f();", Verdict::NoText},
    {"body in an invisible group", "", "fn f() -> u8 NONE({ 1 })", Verdict::NoText},
    {"$crate in a path", "", "fn f() { DOLLAR_CRATE::g(); }", Verdict::Same},
    {"$crate in a path, body read", "", "fn f() { DOLLAR_CRATE::pin(); }", Verdict::NeedsTrees},
    {"$crate in a macro call", "", "fn f() { m!(DOLLAR_CRATE::g); }", Verdict::Same},
    {"$crate in an async-trait shape", "",
     "fn f(&self) -> Pin<Box<dyn Future<Output = ()>>> { Box::pin(async move { "
     "DOLLAR_CRATE::g() }) }",
     Verdict::NeedsTrees},
    {"$crate in a const fn", "", "const fn f() -> u8 { DOLLAR_CRATE::g() }", Verdict::NeedsTrees},
    {"invisible expression", "", "fn f(x: u8) -> u8 { NONE(x * 1 + 2) * 3 }", Verdict::Same},
    {"invisible statement", "", "fn f() { NONE(let x = 1;) NONE(x + 1); }", Verdict::Same},
    {"invisible block", "", "fn f() { NONE({ let x = 1; }) }", Verdict::Same},
    {"invisible item", "", "fn f() { NONE(fn g() {}) g() }", Verdict::Same},
    {"invisible pattern and type", "", "fn f() { let NONE(Some(x)): NONE(Option<u8>) = None; }",
     Verdict::Same},
    {"invisible async-trait future", "",
     "fn f(&self) -> Pin<Box<dyn Future<Output = ()>>> { NONE(Box::pin(async move { 1 })) }",
     Verdict::NeedsTrees},
    {"async block in a sync fn", "", "fn f() { let g = async { 1 }; }", Verdict::NeedsTrees},
    {"async block in an async fn", "", "async fn f() { spawn(async move { 1 }); }", Verdict::Same},
    {"struct literal of a path fragment", "", "fn f() -> S { NONE(S) { x: 1 } }", Verdict::Same},
    {"invisible in a const fn", "", "const fn f() -> u8 { NONE(1 + 1) }", Verdict::NeedsTrees},
};

TEST(TextBody, HandPickedShapesAnswerFromTextAsFromTrees) {
  for (const Case& c : kCases) {
    TokenStream attr = LexOrDie(c.attr);
    TokenStream item = as_compiler_hands(LexOrDie(c.item));
    EXPECT_STREQ(entry::verdict_name(expect_same_or_trees(attr, item, c.name)),
                 entry::verdict_name(c.expected))
        << c.name;
  }
}

// The compiler's printing is not ours: text our lexer refuses asks for the trees when the
// body must be read, and is never looked at when the body is only wrapped.
TEST(TextBody, TextThatDoesNotLexAsksForTheTreesWhenRead) {
  TokenStream item = LexOrDie("fn f() -> u8 { 1 }");
  for (const char* text : {"g(\"open", "(", "}", "1 \u201c 2", "'"}) {
    for (const char* prefix : {"", "#![a] ", "pin "}) {
      std::string printed = std::string(prefix) + text;
      entry::Call c = entry::call(wire::encode_input_text_body(
          {}, item, [&printed](const TokenStream&) { return printed; }));
      if (*prefix) {
        EXPECT_EQ(c.status, wire::kNeedsTrees) << printed;
        EXPECT_TRUE(c.bytes.empty()) << printed;
      } else {
        EXPECT_EQ(c.status, wire::kAnswered) << printed;
        EXPECT_EQ(c.bytes, entry::call(wire::encode_input({}, item)).bytes) << printed;
      }
    }
  }
}

}  // namespace
}  // namespace qv
