/*
 * Finds functions by walking token trees, then checks each one in one of two ways. A recursive
 * scan records sites as index ranges that point into the lexed stream, so that stream has to
 * outlive them. The round-trip check copies a site's trees, parses them as one item, prints the
 * node and compares the trees, while the text-body check expands the same range through the entry
 * and sorts the verdicts. Both start by lexing a whole file and stop at a lex error with no
 * functions counted. Their reports are then summed by the add methods.
 */
#include "conformance.h"

#include "entry_call.h"
#include "instrument_attr.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/pretty.h"
#include "syntax/stack.h"

namespace qv::syntax {
namespace {

bool is_fn_qualifier(const TokenTree& t) {
  static constexpr std::string_view kQualifiers[] = {"const",   "async",  "unsafe", "safe",
                                                     "default", "extern", "pub"};
  if (!t.is_ident()) return false;
  for (std::string_view q : kQualifiers) {
    if (t.text() == q) return true;
  }
  return false;
}

// The first tree of the function whose `fn` is at `i`: back over qualifiers, an ABI string,
// `pub(..)` and outer attributes.
size_t function_begin(const TokenStream& s, size_t i) {
  size_t j = i;
  while (j > 0) {
    // Each step looks at the tree just before j, so j stays on a tree already accepted. In `#[a]
    // pub(crate) unsafe extern "C" fn f`, `fn` is at 7 and j goes 6, 5, 4, 3, 2, then 0, since an
    // attribute takes two trees at once. A literal or group counts only with the right tree before
    // it, which keeps out the end of a preceding item.
    const TokenTree& prev = s[j - 1];
    if (is_fn_qualifier(prev)) {
      --j;
    } else if (prev.is_literal() && j >= 2 && s[j - 2].is_ident("extern")) {
      --j;
    } else if (prev.is_group(Delimiter::Parenthesis) && j >= 2 && s[j - 2].is_ident("pub")) {
      --j;
    } else if (prev.is_group(Delimiter::Bracket) && j >= 2 && s[j - 2].is_punct('#')) {
      j -= 2;
    } else {
      break;
    }
  }
  return j;
}

// The body group or `;` that ends the function whose name is at `i - 1`; npos when the
// stream ends first (a signature inside a macro's own syntax). A brace group inside angle
// brackets is a const argument, not the body.
size_t function_end(const TokenStream& s, size_t i) {
  int angle = 0;
  bool prev_minus = false;
  for (size_t k = i; k < s.size(); ++k) {
    const TokenTree& t = s[k];
    if (t.is_punct(';')) return k;
    // In `fn f() -> A<{ 1 }> { }` the first brace group is met at angle 1 and passed over; the `>`
    // after it brings angle back to 0, so the second is taken as the body.
    if (t.is_group(Delimiter::Brace) && angle <= 0) return k;
    if (t.is_punct('<')) ++angle;
    if (t.is_punct('>') && !prev_minus) --angle;
    // The `>` of `->` closes no angle bracket. Counting it would put angle one too low, and a
    // const argument in the return type would then pass for the body.
    prev_minus = t.is_punct('-') && t.spacing() == Spacing::Joint;
  }
  return std::string::npos;
}

void scan(const TokenStream& s, bool in_macro, std::vector<FnSite>& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    // A rule's patterns and templates hold fragments such as `fn $name`, which are not functions
    // to parse.
    if (t.is_ident("macro_rules") && i + 1 < s.size() && s[i + 1].is_punct('!')) {
      // Skip to the macro's body group.
      while (i + 1 < s.size() && !s[i + 1].is_group()) ++i;
      ++i;
      continue;
    }
    if (t.is_ident("fn") && i + 1 < s.size() && s[i + 1].is_ident()) {
      size_t end = function_end(s, i + 2);
      if (end != std::string::npos) {
        // The site is recorded before its body is scanned, which gives the outermost-first order.
        // It keeps the address of s, not a copy.
        out.push_back(FnSite{&s, function_begin(s, i), end, in_macro});
        // Closures and nested functions in parameter defaults are not a thing; the body is
        // where nested functions live.
        if (s[end].is_group()) scan(s[end].stream(), in_macro, out);
        // Going on after the end keeps the body from being scanned a second time as a plain group
        // below.
        i = end;
        continue;
      }
    }
    if (t.is_group()) {
      // The keyword test tells `name!(..)` from a negation: in `if !(x)` the tree before `!` is a
      // keyword, so the group is ordinary code. A raw identifier is a name even when its text is a
      // keyword.
      bool macro_args = i > 1 && s[i - 1].is_punct('!') && s[i - 2].is_ident() &&
                        (s[i - 2].is_raw() || !is_keyword(s[i - 2].text()));
      scan(t.stream(), in_macro || macro_args, out);
    }
  }
}

bool same_trees(const TokenStream& a, const TokenStream& b);

bool same_tree(const TokenTree& a, const TokenTree& b) {
  // Origin is compared apart from `!=`, and the recursion applies both tests at each depth.
  if (a.origin() != b.origin() || a != b) return false;
  return !a.is_group() || same_trees(a.stream(), b.stream());
}

bool same_trees(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_tree(a[i], b[i])) return false;
  }
  return true;
}

// Where the first difference lies, for the report.
const TokenTree* first_difference(const TokenStream& printed, const TokenStream& input) {
  for (size_t i = 0; i < input.size(); ++i) {
    if (i >= printed.size() || !same_tree(printed[i], input[i])) {
      if (i < printed.size() && input[i].is_group() && printed[i].is_group()) {
        // The search goes into a pair of groups to find the innermost differing tree. It finds
        // none when the groups differ only in themselves or the printed one has extra trees at its
        // end; the input group is then the answer. The result points into the input, whose spans
        // the report needs.
        const TokenTree* inner = first_difference(printed[i].stream(), input[i].stream());
        if (inner) return inner;
      }
      return &input[i];
    }
  }
  return nullptr;
}

}  // namespace

std::vector<FnSite> find_functions(const TokenStream& trees) {
  std::vector<FnSite> out;
  scan(trees, false, out);
  return out;
}

std::vector<InstrumentCall> instrument_calls(const TokenStream& trees) {
  std::vector<InstrumentCall> out;
  for (const FnSite& site : find_functions(trees)) {
    const TokenStream& s = *site.stream;
    if (site.end - site.begin < 2) continue;
    std::optional<TokenStream> args = tools::instrument_args_at(s, site.begin);
    if (!args) continue;
    InstrumentCall call;
    call.attr = std::move(*args);
    // The first two trees are the `#` and the bracket group of the attribute; later attributes
    // stay with the item.
    for (size_t i = site.begin + 2; i <= site.end; ++i) call.item.push(s[i]);
    out.push_back(std::move(call));
  }
  return out;
}

std::optional<FnFailure> check_function(const FnSite& site) {
  const TokenStream& s = *site.stream;
  TokenStream input;
  input.reserve(site.end - site.begin + 1);
  size_t name_at = site.begin;
  for (size_t i = site.begin; i <= site.end; ++i) {
    input.push(s[i]);
    // While name_at equals site.begin no `fn` has been seen, so a later `fn`, as in a return type
    // `fn() -> u8`, doesn't replace the name.
    if (s[i].is_ident("fn") && name_at == site.begin) name_at = i + 1;
  }

  FnFailure failure;
  failure.name = name_at < s.size() ? s[name_at].text() : "";
  failure.in_macro_args = site.in_macro_args;
  Span fn_span = s[site.begin].span();
  auto fail_at = [&](std::string message, Span at, bool mismatch = false) {
    // A copy, because the parse below can run twice and each run may report a failure.
    FnFailure f = failure;
    f.message = std::move(message);
    f.mismatch = mismatch;
    if (at.line == 0) {
      at = fn_span;
      f.message += " (at the end of the item)";
    }
    f.line = at.line;
    f.column = at.column;
    return f;
  };

  // As the macro parses: a function nested deeper than the first try allows is parsed again
  // on a large stack.
  return parse_shallow_then_deep([&](ParseContext& ctx) -> std::optional<FnFailure> {
    // The cursor and attributes are made anew in each run, while input is shared and only read.
    Cursor c(input, ctx);
    std::vector<Element> attrs;
    auto got = outer_attrs(c, attrs);
    if (!got) return fail_at(got.error().message, got.error().start);
    auto node = item(c, std::move(attrs));
    if (!node) return fail_at(node.error().message, node.error().start);
    // Trees left over after the item mean that the parser and the scan disagree on where the
    // function ends.
    if (!c.at_end()) return fail_at("unexpected token", c.error_span());
    if (ctx.unread) return fail_at(ctx.unread->message, ctx.unread->start);
    if ((*node)->kind != NodeKind::ItemFn) {
      return fail_at(std::string("parsed as ") + kind_name((*node)->kind), fn_span);
    }

    TokenStream printed = to_tokens(**node);
    if (!same_trees(printed, input)) {
      const TokenTree* diff = first_difference(printed, input);
      // For a group the report points at its opening delimiter. With no differing input tree, as
      // when the printer only added trees at the end, it points at the start of the function.
      Span at = diff ? (diff->is_group() ? diff->open_span() : diff->span()) : fn_span;
      return fail_at("printed tokens differ from the input", at, true);
    }
    return std::nullopt;
  });
}

FileReport check_file(std::string_view source) {
  FileReport r;
  // The compiler ignores a byte-order mark at the start of a file.
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  auto trees = lex(source);
  if (!trees) {
    r.lex_error = trees.error();
    return r;
  }
  // The sites point into *trees, which lives until the return.
  for (const FnSite& site : find_functions(*trees)) {
    (site.in_macro_args ? r.macro_functions : r.functions)++;
    if (auto f = check_function(site)) r.failures.push_back(std::move(*f));
  }
  return r;
}

void ConformanceTotals::add(const FileReport& r) {
  ++files;
  if (r.lex_error) ++lex_errors;
  functions += r.functions;
  macro_functions += r.macro_functions;
  for (const FnFailure& f : r.failures) {
    // Tested first, so a mismatch inside macro arguments counts as a macro failure only. passed()
    // relies on this: with 10 functions, 1 parse failure, 2 mismatches and 3 macro failures it
    // gives 7.
    if (f.in_macro_args) {
      ++macro_failures;
    } else if (f.mismatch) {
      ++mismatches;
    } else {
      ++parse_failures;
    }
  }
}

TextBodyReport check_file_text_body(std::string_view source, const TokenStream& attr) {
  TextBodyReport r;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  auto trees = lex(source);
  if (!trees) {
    r.lex_error = trees.error();
    return r;
  }
  static const char* const kPrintings[] = {"compact", "laid out"};
  // The index p ties together this array, kPrintings, from_text and needs_trees, so their order
  // must agree.
  const wire::PrintFn printers[] = {nullptr, [](const TokenStream& s) { return pretty(s); }};
  for (const FnSite& site : find_functions(*trees)) {
    const TokenStream& s = *site.stream;
    // The end is also the item's last tree, so this test rules out the NoText verdict below.
    if (!s[site.end].is_group(Delimiter::Brace)) continue;
    TokenStream item;
    item.reserve(site.end - site.begin + 1);
    std::string name;
    for (size_t i = site.begin; i <= site.end; ++i) {
      if (i > site.begin && s[i - 1].is_ident("fn") && name.empty()) name = s[i].text();
      item.push(s[i]);
    }
    // Counted once per function, though each printing adds its own result, so one function can
    // give two mismatches.
    ++r.functions;
    for (int p = 0; p < 2; ++p) {
      entry::Comparison c = entry::compare(attr, item, printers[p]);
      if (c.verdict == entry::Verdict::Same) {
        ++r.from_text[p];
      } else if (c.verdict == entry::Verdict::NeedsTrees) {
        ++r.needs_trees[p];
      } else {
        Span at = s[site.begin].span();
        r.mismatches.push_back(
            TextBodyMismatch{name,
                             std::string(kPrintings[p]) + ": " + entry::verdict_name(c.verdict) +
                                 " (text status " + std::to_string(c.text.status) +
                                 ", trees status " + std::to_string(c.trees.status) + ")",
                             at.line, at.column});
      }
    }
  }
  return r;
}

void TextBodyReport::add(const TextBodyReport& r) {
  functions += r.functions;
  for (int p = 0; p < 2; ++p) {
    from_text[p] += r.from_text[p];
    needs_trees[p] += r.needs_trees[p];
  }
  mismatches.insert(mismatches.end(), r.mismatches.begin(), r.mismatches.end());
}

}  // namespace qv::syntax
