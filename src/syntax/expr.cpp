// Expressions: binary operators by precedence climbing over one table, prefix and postfix
// operators, the block-like expressions, closures, and the two restrictions that decide where
// an expression ends (no struct literal in a condition; a block-like expression at the start
// of a statement is not continued by an operator).
//
// Trees built by loops (operator chains, postfix chains) grow without the parser recursing,
// so every node built here carries its height, and a tree that would sit deeper than the
// nesting limit is refused like deep recursion is: printing, copies and destruction recurse
// over the tree.
#include <algorithm>
#include <string_view>

#include "syntax/parser.h"

namespace qv::syntax {
namespace {

// Binding power, loosest first.
enum Prec : int {
  kAssign = 1,  // `=` and `op=`, right-associative
  kRange,       // `..` `..=`
  kOr,          // `||`
  kAnd,         // `&&`
  kCompare,     // `==` `!=` `<` `>` `<=` `>=` (read leniently as left-associative)
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kSum,
  kProduct,
  kCast,  // `as`
  kPrefix,
};

enum class Assoc : uint8_t { Left, Right };

struct BinOp {
  std::string_view text;  // punctuation characters, or the keyword `as`
  int prec;
  Assoc assoc;
  NodeKind kind;
};

// The infix operators. Longer spellings come first so that `<<=` wins over `<<` and `<`.
constexpr BinOp kBinOps[] = {
    {"<<=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {">>=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"..=", kRange, Assoc::Left, NodeKind::ExprRange},
    {"+=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"-=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"*=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"/=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"%=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"^=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"&=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"|=", kAssign, Assoc::Right, NodeKind::ExprAssignOp},
    {"==", kCompare, Assoc::Left, NodeKind::ExprBinary},
    {"!=", kCompare, Assoc::Left, NodeKind::ExprBinary},
    {"<=", kCompare, Assoc::Left, NodeKind::ExprBinary},
    {">=", kCompare, Assoc::Left, NodeKind::ExprBinary},
    {"&&", kAnd, Assoc::Left, NodeKind::ExprBinary},
    {"||", kOr, Assoc::Left, NodeKind::ExprBinary},
    {"<<", kShift, Assoc::Left, NodeKind::ExprBinary},
    {">>", kShift, Assoc::Left, NodeKind::ExprBinary},
    {"..", kRange, Assoc::Left, NodeKind::ExprRange},
    {"as", kCast, Assoc::Left, NodeKind::ExprCast},
    {"=", kAssign, Assoc::Right, NodeKind::ExprAssign},
    {"<", kCompare, Assoc::Left, NodeKind::ExprBinary},
    {">", kCompare, Assoc::Left, NodeKind::ExprBinary},
    {"+", kSum, Assoc::Left, NodeKind::ExprBinary},
    {"-", kSum, Assoc::Left, NodeKind::ExprBinary},
    {"*", kProduct, Assoc::Left, NodeKind::ExprBinary},
    {"/", kProduct, Assoc::Left, NodeKind::ExprBinary},
    {"%", kProduct, Assoc::Left, NodeKind::ExprBinary},
    {"&", kBitAnd, Assoc::Left, NodeKind::ExprBinary},
    {"^", kBitXor, Assoc::Left, NodeKind::ExprBinary},
    {"|", kBitOr, Assoc::Left, NodeKind::ExprBinary},
};

const BinOp* peek_binop(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t || !(t->is_punct() || t->is_ident("as"))) return nullptr;
  // Only the spellings that begin with this token can match (`as` begins with `a`).
  char first = t->is_punct() ? t->punct_char() : 'a';
  for (const BinOp& op : kBinOps) {
    if (op.text[0] != first) continue;
    if (op.kind == NodeKind::ExprCast) return &op;
    if (!c.peek_op(op.text)) continue;
    // `=>` ends a match guard; it is no assignment.
    if (op.text == "=" && c.peek_op("=>")) return nullptr;
    return &op;
  }
  return nullptr;
}

// A parsed expression with the height of its tree (child nodes that other productions built,
// such as blocks, types and paths, count as one level: they bound their own depth).
struct Parsed {
  NodeBox node;
  int h = 1;
};

// Raises the tree height while a child is parsed that will sit below a tree of height `n`,
// so that what that child builds is bounded by where it really ends up.
class DepthBump {
 public:
  DepthBump(ParseContext& ctx, int n) : ctx_(ctx), n_(n) { ctx_.height += n_; }
  ~DepthBump() { ctx_.height -= n_; }
  DepthBump(const DepthBump&) = delete;
  DepthBump& operator=(const DepthBump&) = delete;

 private:
  ParseContext& ctx_;
  int n_;
};

ErrorOr<Parsed> checked(const Cursor& c, NodeBox n, int h) {
  if (c.ctx().height + h > ParseContext::kMaxHeight) {
    return nesting_error(c.error_span(), ParseContext::kMaxHeight);
  }
  return Parsed{std::move(n), h};
}

ErrorOr<Parsed> assoc(Cursor& c, ExprRestrictions r, int min_prec);
ErrorOr<Parsed> unary(Cursor& c, ExprRestrictions r);
ErrorOr<Parsed> block_expr(Cursor& c, NodeBox n);

ExprRestrictions no_statement(ExprRestrictions r) {
  r.statement = false;
  return r;
}

// Contents of a delimiter: the restrictions of the surroundings no longer apply.
ErrorOr<Parsed> inner_expr(Cursor& in) {
  return assoc(in, ExprRestrictions{}, kAssign);
}

bool starts_expr_keyword(std::string_view s) {
  static constexpr std::string_view kStarters[] = {
      "async",  "break", "const", "continue", "crate", "false", "for",    "if",    "let",
      "loop",   "match", "move",  "return",   "self",  "Self",  "static", "super", "true",
      "unsafe", "while", "_",     "yield",    "do",    "box",   "try",
  };
  return std::find(std::begin(kStarters), std::end(kStarters), s) != std::end(kStarters);
}

// Whether the next token can begin an expression (for the optional operands of `..`,
// `break` and `return`).
bool can_begin_expr(const Cursor& c, ExprRestrictions r) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  switch (t->kind()) {
    case TokenKind::Literal:
      return true;
    case TokenKind::Group:
      return !(t->delimiter() == Delimiter::Brace && r.no_struct_literal);
    case TokenKind::Ident:
      return is_name_ident(*t) || starts_expr_keyword(t->text());
    case TokenKind::Punct:
      switch (t->punct_char()) {
        case '-':
        case '!':
        case '*':
        case '&':
        case '|':
        case '<':
        case '#':
        case '\'':
          return true;
        case '.':
          return c.peek_op("..");
        case ':':
          return c.peek_op("::");
        default:
          return false;
      }
  }
  return false;
}

void push_range_op(Node& n, Cursor& c) {
  size_t len = c.peek_op("..=") ? 3 : 2;
  for (size_t i = 0; i < len; ++i) n.push(c.bump());
}

// Comma-separated expressions up to the end of a group (call arguments, array elements).
ErrorOr<int> expr_list(Cursor& in, std::vector<Element>& out, size_t* count = nullptr,
                       bool* trailing = nullptr) {
  int h = 0;
  size_t n = 0;
  bool comma = false;
  while (!in.at_end()) {
    QV_TRY(e, inner_expr(in));
    h = std::max(h, e.h);
    push_node(out, std::move(e.node));
    ++n;
    comma = false;
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
    push_token(out, in.bump());
    comma = true;
  }
  if (count) *count = n;
  if (trailing) *trailing = comma;
  return h;
}

// `..`, `..b`, `..=b` with nothing on the left.
ErrorOr<Parsed> prefix_range(Cursor& c, ExprRestrictions r) {
  NodeBox n = make_node(NodeKind::ExprRange);
  push_range_op(*n, c);
  int h = 1;
  if (can_begin_expr(c, r)) {
    QV_TRY(rhs, assoc(c, no_statement(r), kRange + 1));
    h = rhs.h + 1;
    n->push(std::move(rhs.node));
  }
  return checked(c, std::move(n), h);
}

ErrorOr<Parsed> assoc(Cursor& c, ExprRestrictions r, int min_prec) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  if (min_prec <= kRange && c.peek_op("..")) return prefix_range(c, r);

  QV_TRY(lhs, unary(c, r));
  // A block-like expression at the start of a statement is a statement of its own.
  if (r.statement && is_block_like(*lhs.node)) return lhs;
  ExprRestrictions rr = no_statement(r);
  for (;;) {
    const BinOp* op = peek_binop(c);
    if (!op || op->prec < min_prec) break;
    NodeBox n = make_node(op->kind);
    n->push(std::move(lhs.node));
    size_t len = op->kind == NodeKind::ExprCast ? 1 : op->text.size();
    for (size_t i = 0; i < len; ++i) n->push(c.bump());
    int h = lhs.h + 1;
    {
      DepthBump bump(c.ctx(), lhs.h);
      if (op->kind == NodeKind::ExprCast) {
        QV_TRY(ty, type(c, TypeOptions{false}));
        n->push(std::move(ty));
      } else if (op->kind == NodeKind::ExprRange) {
        if (can_begin_expr(c, rr)) {
          QV_TRY(rhs, assoc(c, rr, kRange + 1));
          h = std::max(h, rhs.h + 1);
          n->push(std::move(rhs.node));
        }
      } else {
        int next = op->assoc == Assoc::Right ? op->prec : op->prec + 1;
        QV_TRY(rhs, assoc(c, rr, next));
        h = std::max(h, rhs.h + 1);
        n->push(std::move(rhs.node));
      }
    }
    QV_TRY(done, checked(c, std::move(n), h));
    lhs = std::move(done);
  }
  return lhs;
}

// ---- primary expressions ----

// `&` [`mut`] e, `&raw const e`, `&raw mut e`; `&&e` is two references.
ErrorOr<Parsed> ref_expr(Cursor& c, ExprRestrictions r) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  NodeBox outer;
  if (c.peek_op("&&")) {
    outer = make_node(NodeKind::ExprRef);
    outer->push(c.bump());
  }
  NodeBox n = make_node(NodeKind::ExprRef);
  n->push(c.bump());
  if (c.peek_ident("raw") && (c.peek_ident("const", 1) || c.peek_ident("mut", 1))) {
    n->push(c.bump());
    n->push(c.bump());
  } else if (c.peek_ident("mut")) {
    n->push(c.bump());
  }
  QV_TRY(operand, unary(c, no_statement(r)));
  int h = operand.h + 1;
  n->push(std::move(operand.node));
  if (!outer) return checked(c, std::move(n), h);
  outer->push(std::move(n));
  return checked(c, std::move(outer), h + 1);
}

// Group contents that must be exactly one expression (an index, a paren).
ErrorOr<Parsed> whole_group_expr(Cursor& in) {
  if (in.at_end()) return in.error_expected("expression");
  QV_TRY(e, inner_expr(in));
  if (!in.at_end())
    return in.error_expected_punct(in.delimiter() == Delimiter::Bracket ? "`]`" : "`)`");
  return e;
}

ErrorOr<Parsed> paren_or_tuple(Cursor& c) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  size_t count = 0;
  bool trailing = false;
  QV_TRY(h, expr_list(in, children, &count, &trailing));
  NodeBox n = make_node(count == 1 && !trailing ? NodeKind::ExprParen : NodeKind::ExprTuple);
  n->push_group(g, std::move(children));
  return checked(c, std::move(n), h + 1);
}

ErrorOr<Parsed> array(Cursor& c) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  int h = 0;
  if (!in.at_end()) {
    QV_TRY(first, inner_expr(in));
    h = first.h;
    push_node(children, std::move(first.node));
    if (in.peek_punct(';')) {
      push_token(children, in.bump());
      QV_TRY(len, whole_group_expr(in));
      push_node(children, std::move(len.node));
      NodeBox n = make_node(NodeKind::ExprRepeat);
      n->push_group(g, std::move(children));
      return checked(c, std::move(n), std::max(h, len.h) + 1);
    }
    if (!in.at_end()) {
      if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
      push_token(children, in.bump());
    }
  }
  QV_TRY(rest, expr_list(in, children));
  NodeBox n = make_node(NodeKind::ExprArray);
  n->push_group(g, std::move(children));
  return checked(c, std::move(n), std::max(h, rest) + 1);
}

// `Path { a: e, b, 0: e, ..base }`, the path already parsed.
ErrorOr<Parsed> struct_expr(Cursor& c, NodeBox path) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  int h = 1;
  while (!in.at_end()) {
    if (in.peek_op("..")) {
      push_token(children, in.bump());
      push_token(children, in.bump());
      if (!in.at_end()) {
        QV_TRY(base, inner_expr(in));
        h = std::max(h, base.h);
        push_node(children, std::move(base.node));
      }
      if (!in.at_end()) return in.error_expected_punct("`}`");
      break;
    }
    NodeBox f = make_node(NodeKind::FieldValue);
    QV_RETURN_IF_ERROR(outer_attrs(in, f->elems));
    const TokenTree* t = in.peek();
    bool named =
        t && (t->is_ident() || t->is_literal()) && in.peek_punct(':', 1) && !in.peek_op("::", 1);
    if (named) {
      f->push(in.bump());
      f->push(in.bump());
      QV_TRY(value, inner_expr(in));
      h = std::max(h, value.h);
      f->push(std::move(value.node));
    } else {
      QV_TRY(id, ident(in));
      f->push(std::move(id));
    }
    push_node(children, std::move(f));
    if (in.at_end()) break;
    if (!in.peek_punct(',')) return in.error_expected_punct("`,`");
    push_token(children, in.bump());
  }
  NodeBox n = make_node(NodeKind::ExprStruct);
  n->push(std::move(path));
  n->push_group(g, std::move(children));
  return checked(c, std::move(n), h + 2);
}

bool at_macro_bang(const Cursor& c) {
  if (!c.peek_punct('!')) return false;
  const TokenTree* g = c.peek(1);
  return g && g->is_group() && g->delimiter() != Delimiter::None;
}

// A path, then a macro call, a struct literal or nothing more.
ErrorOr<Parsed> path_expr(Cursor& c, ExprRestrictions r) {
  QV_TRY(p, qualified_path(c, PathStyle::Expr));
  if (at_macro_bang(c)) {
    QV_TRY(mac, macro_call_rest(c, std::move(p)));
    NodeBox n = make_node(NodeKind::ExprMacro);
    n->push(std::move(mac));
    return checked(c, std::move(n), 2);
  }
  if (c.peek_group(Delimiter::Brace) && !r.no_struct_literal) return struct_expr(c, std::move(p));
  NodeBox n = make_node(NodeKind::ExprPath);
  n->push(std::move(p));
  return checked(c, std::move(n), 2);
}

// An invisible group, as macro_rules makes of `$e:expr`: its contents as an expression, or,
// when they are something else (a type, a path fragment), the group kept as one token.
ErrorOr<Parsed> group_expr(Cursor& c) {
  const TokenTree& g = c.bump();
  NodeBox n = make_node(NodeKind::ExprGroup);
  Cursor in = c.enter(g);
  if (!in.at_end()) {
    auto e = inner_expr(in);
    if (!e && is_nesting_error(e.error())) return std::move(e).error();
    if (e && in.at_end()) {
      int h = e->h + 1;
      std::vector<Element> children;
      push_node(children, std::move(e->node));
      n->push_group(g, std::move(children));
      return checked(c, std::move(n), h);
    }
  }
  n->push(g);
  return checked(c, std::move(n), 1);
}

// [`static`] [`async`] [`move`] `|params|` [`->` Type Block | Expr]
ErrorOr<Parsed> closure(Cursor& c, ExprRestrictions r) {
  NodeBox n = make_node(NodeKind::ExprClosure);
  for (std::string_view kw : {"static", "async", "move"})
    if (c.peek_ident(kw)) n->push(c.bump());
  int h = 1;
  if (c.peek_op("||")) {
    n->push(c.bump());
    n->push(c.bump());
  } else if (c.peek_punct('|')) {
    n->push(c.bump());
    for (;;) {
      if (c.peek_punct('|')) {
        n->push(c.bump());
        break;
      }
      NodeBox param = make_node(NodeKind::ClosureParam);
      QV_RETURN_IF_ERROR(outer_attrs(c, param->elems));
      QV_TRY(pat, pattern_no_top_alt(c));
      param->push(std::move(pat));
      if (c.peek_punct(':') && !c.peek_op("::")) {
        param->push(c.bump());
        QV_TRY(ty, type(c));
        param->push(std::move(ty));
      }
      n->push(std::move(param));
      if (c.peek_punct(',')) {
        n->push(c.bump());
        continue;
      }
      if (!c.peek_punct('|')) {
        Lookahead la(c);
        la.peek_punct(',', "`,`");
        la.peek_punct('|', "`|`");
        return la.error();
      }
    }
  } else {
    return c.error_expected("`|`");
  }
  QV_TRY(ret, opt_ret_type(c));
  if (ret) {
    // With a return type the body must be a block.
    n->push(std::move(ret));
    if (!c.peek_group(Delimiter::Brace)) return c.error_expected("curly braces");
    QV_TRY(body, block_expr(c, make_node(NodeKind::ExprBlock)));
    h = body.h + 1;
    n->push(std::move(body.node));
  } else {
    QV_TRY(body, assoc(c, no_statement(r), kAssign));
    h = body.h + 1;
    n->push(std::move(body.node));
  }
  return checked(c, std::move(n), h);
}

// Finishes an ExprBlock (or ExprAsync) whose prefix tokens `n` holds, at the braces.
ErrorOr<Parsed> block_expr(Cursor& c, NodeBox n) {
  QV_TRY(b, block(c));
  n->push(std::move(b));
  return checked(c, std::move(n), 2);
}

// A block that ends a construct (`if`, loops): a brace group is required.
ErrorOr<NodeBox> required_block(Cursor& c) {
  if (!c.peek_group(Delimiter::Brace)) return c.error_expected("curly braces");
  return block(c);
}

ErrorOr<Parsed> cond(Cursor& c) {
  return assoc(c, ExprRestrictions{true, false}, kAssign);
}

ErrorOr<Parsed> if_expr(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  NodeBox n = make_node(NodeKind::ExprIf);
  n->push(c.bump());  // `if`
  QV_TRY(e, cond(c));
  int h = e.h + 1;
  n->push(std::move(e.node));
  QV_TRY(then, required_block(c));
  n->push(std::move(then));
  if (c.peek_ident("else")) {
    n->push(c.bump());
    if (c.peek_ident("if")) {
      QV_TRY(els, if_expr(c));
      h = std::max(h, els.h + 1);
      n->push(std::move(els.node));
    } else if (c.peek_group(Delimiter::Brace)) {
      QV_TRY(els, block_expr(c, make_node(NodeKind::ExprBlock)));
      n->push(std::move(els.node));
    } else {
      Lookahead la(c);
      la.peek_ident("if", "`if`");
      la.peek(false, "curly braces");
      return la.error();
    }
  }
  return checked(c, std::move(n), h);
}

// `let` Pat `=` scrutinee, in conditions; the scrutinee binds tighter than `&&` and `||`.
ErrorOr<Parsed> let_expr(Cursor& c, ExprRestrictions r) {
  NodeBox n = make_node(NodeKind::ExprLet);
  n->push(c.bump());
  QV_TRY(pat, pattern(c));
  n->push(std::move(pat));
  if (!c.peek_punct('=') || c.peek_op("==") || c.peek_op("=>"))
    return c.error_expected_punct("`=`");
  n->push(c.bump());
  QV_TRY(e, assoc(c, no_statement(r), kCompare));
  int h = e.h + 1;
  n->push(std::move(e.node));
  return checked(c, std::move(n), h);
}

ErrorOr<NodeBox> match_arm(Cursor& in, int* h) {
  NodeBox arm = make_node(NodeKind::MatchArm);
  QV_RETURN_IF_ERROR(outer_attrs(in, arm->elems));
  QV_TRY(pat, pattern(in));
  arm->push(std::move(pat));
  if (in.peek_ident("if")) {
    arm->push(in.bump());
    QV_TRY(guard, inner_expr(in));
    *h = std::max(*h, guard.h);
    arm->push(std::move(guard.node));
  }
  if (!in.peek_op("=>")) return in.error_expected_punct("`=>`");
  arm->push(in.bump());
  arm->push(in.bump());
  QV_TRY(body, assoc(in, ExprRestrictions{false, true}, kAssign));
  *h = std::max(*h, body.h);
  bool block_like = is_block_like(*body.node);
  arm->push(std::move(body.node));
  if (in.peek_punct(',')) {
    arm->push(in.bump());
  } else if (!in.at_end() && !block_like) {
    return in.error_expected_punct("`,`");
  }
  return arm;
}

ErrorOr<Parsed> match_expr(Cursor& c) {
  NodeBox n = make_node(NodeKind::ExprMatch);
  n->push(c.bump());  // `match`
  QV_TRY(scrutinee, cond(c));
  int h = scrutinee.h;
  n->push(std::move(scrutinee.node));
  if (!c.peek_group(Delimiter::Brace)) return c.error_expected("curly braces");
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  QV_RETURN_IF_ERROR(inner_attrs(in, children));
  while (!in.at_end()) {
    QV_TRY(arm, match_arm(in, &h));
    push_node(children, std::move(arm));
  }
  n->push_group(g, std::move(children));
  return checked(c, std::move(n), h + 2);
}

// `while`, `loop` and `for`, after any label (already in `n`).
ErrorOr<Parsed> loop_expr(Cursor& c, NodeBox n) {
  int h = 1;
  if (c.peek_ident("while")) {
    n->kind = NodeKind::ExprWhile;
    n->push(c.bump());
    QV_TRY(e, cond(c));
    h = e.h + 1;
    n->push(std::move(e.node));
  } else if (c.peek_ident("for")) {
    n->kind = NodeKind::ExprFor;
    n->push(c.bump());
    QV_TRY(pat, pattern(c));
    n->push(std::move(pat));
    if (!c.peek_ident("in")) return c.error_expected("`in`");
    n->push(c.bump());
    QV_TRY(e, cond(c));
    h = e.h + 1;
    n->push(std::move(e.node));
  } else {
    n->kind = NodeKind::ExprLoop;
    n->push(c.bump());  // `loop`
  }
  QV_TRY(body, required_block(c));
  n->push(std::move(body));
  return checked(c, std::move(n), h);
}

ErrorOr<Parsed> labeled(Cursor& c) {
  NodeBox label = make_node(NodeKind::Label);
  QV_TRY(lt, lifetime(c));
  label->push(std::move(lt));
  if (!c.peek_punct(':') || c.peek_op("::")) return c.error_expected_punct("`:`");
  label->push(c.bump());
  NodeBox n = make_node(NodeKind::ExprBlock);
  n->push(std::move(label));
  if (c.peek_ident("while") || c.peek_ident("loop") || c.peek_ident("for"))
    return loop_expr(c, std::move(n));
  if (c.peek_group(Delimiter::Brace)) return block_expr(c, std::move(n));
  Lookahead la(c);
  la.peek(false, "`while`");
  la.peek(false, "`loop`");
  la.peek(false, "`for`");
  la.peek(false, "curly braces");
  return la.error();
}

// `break` ['a] [e], `continue` ['a], `return` [e].
ErrorOr<Parsed> jump(Cursor& c, ExprRestrictions r, NodeKind kind) {
  NodeBox n = make_node(kind);
  n->push(c.bump());
  if (kind != NodeKind::ExprReturn && c.peek_lifetime()) {
    QV_TRY(lt, lifetime(c));
    n->push(std::move(lt));
  }
  int h = 1;
  if (kind != NodeKind::ExprContinue && can_begin_expr(c, r)) {
    QV_TRY(value, assoc(c, no_statement(r), kAssign));
    h = value.h + 1;
    n->push(std::move(value.node));
  }
  return checked(c, std::move(n), h);
}

ErrorOr<Parsed> leaf(Cursor& c, NodeKind kind) {
  NodeBox n = make_node(kind);
  n->push(c.bump());
  return checked(c, std::move(n), 1);
}

bool at_path_expr(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_punct('<')) return true;
  if (c.peek_op("::")) return true;
  if (!t->is_ident()) return false;
  if (t->is_raw() || !is_keyword(t->text())) return true;
  std::string_view s = t->text();
  if (s == "self" || s == "Self" || s == "super" || s == "crate") return true;
  // Edition-2015 names, unless what follows gives the keyword its newer meaning: an async
  // block or closure (`async {`, `async move`, `async |`), a try block (`try {`).
  if (s == "async")
    return !c.peek_group(Delimiter::Brace, 1) && !c.peek_ident("move", 1) && !c.peek_punct('|', 1);
  if (s == "try") return !c.peek_group(Delimiter::Brace, 1);
  return s == "await" || s == "dyn";
}

ErrorOr<Parsed> primary(Cursor& c, ExprRestrictions r) {
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("expression");
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false"))
    return leaf(c, NodeKind::ExprLit);
  if (t->is_group()) {
    switch (t->delimiter()) {
      case Delimiter::Parenthesis:
        return paren_or_tuple(c);
      case Delimiter::Bracket:
        return array(c);
      case Delimiter::Brace:
        return block_expr(c, make_node(NodeKind::ExprBlock));
      case Delimiter::None:
        return group_expr(c);
    }
  }
  if (t->is_punct('|')) return closure(c, r);
  if (c.peek_lifetime()) return labeled(c);
  if (at_path_expr(c)) return path_expr(c, r);
  if (t->is_ident() && !t->is_raw()) {
    std::string_view s = t->text();
    if (s == "if") return if_expr(c);
    if (s == "match") return match_expr(c);
    if (s == "while" || s == "loop" || s == "for") {
      return loop_expr(c, make_node(NodeKind::ExprLoop));
    }
    if (s == "let") return let_expr(c, r);
    if (s == "break") return jump(c, r, NodeKind::ExprBreak);
    if (s == "continue") return jump(c, r, NodeKind::ExprContinue);
    if (s == "return") return jump(c, r, NodeKind::ExprReturn);
    if (s == "_") return leaf(c, NodeKind::ExprInfer);
    // `try { .. }` is not stable Rust, but the standard library uses it: accepting it costs
    // nothing, and the compiler judges it.
    if ((s == "unsafe" || s == "const" || s == "try") && c.peek_group(Delimiter::Brace, 1)) {
      NodeBox n = make_node(NodeKind::ExprBlock);
      n->push(c.bump());
      return block_expr(c, std::move(n));
    }
    if (s == "async") {
      size_t i = c.peek_ident("move", 1) ? 2 : 1;
      if (c.peek_group(Delimiter::Brace, i)) {
        NodeBox n = make_node(NodeKind::ExprAsync);
        for (size_t k = 0; k < i; ++k) n->push(c.bump());
        return block_expr(c, std::move(n));
      }
      return closure(c, r);
    }
    if (s == "move" || s == "static") return closure(c, r);
  }
  return c.error_expected("expression");
}

// `?`, `.await`, `.field`, `.0`, `.method::<T>(..)`, calls and indexing.
// The parenthesised arguments of a call or method call, pushed onto `n`; the height of
// the tree they add. `callee_height` counts toward the nesting inside them.
ErrorOr<int> call_args(Cursor& c, Node& n, int callee_height) {
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  DepthBump bump(c.ctx(), callee_height);
  QV_TRY(h, expr_list(in, children));
  n.push_group(g, std::move(children));
  return h + 1;
}

ErrorOr<Parsed> postfix(Cursor& c, ExprRestrictions r, Parsed e) {
  for (;;) {
    NodeBox n;
    int h = e.h + 1;
    if (c.peek_punct('?')) {
      n = make_node(NodeKind::ExprTry);
      n->push(std::move(e.node));
      n->push(c.bump());
    } else if (c.peek_punct('.') && !c.peek_op("..")) {
      const TokenTree* t = c.peek(1);
      if (t && t->is_ident("await")) {
        n = make_node(NodeKind::ExprAwait);
        n->push(std::move(e.node));
        n->push(c.bump());
        n->push(c.bump());
      } else if (t && t->is_ident()) {
        bool turbofish = c.peek_op("::", 2);
        bool method = turbofish || c.peek_group(Delimiter::Parenthesis, 2);
        n = make_node(method ? NodeKind::ExprMethodCall : NodeKind::ExprField);
        n->push(std::move(e.node));
        n->push(c.bump());
        n->push(c.bump());
        if (turbofish) {
          n->push(c.bump());
          n->push(c.bump());
          QV_TRY(args, generic_args(c));
          n->push(std::move(args));
          if (!c.peek_group(Delimiter::Parenthesis)) return c.error_expected("parentheses");
        }
        if (method) {
          QV_TRY(ah, call_args(c, *n, e.h));
          h = std::max(h, ah);
        }
      } else if (t && t->is_literal()) {
        // `x.0`, and `x.0.1`, where `0.1` comes as one float literal.
        n = make_node(NodeKind::ExprField);
        n->push(std::move(e.node));
        n->push(c.bump());
        n->push(c.bump());
      } else {
        c.bump();
        return c.error_expected("identifier or integer");
      }
    } else if (r.statement && is_block_like(*e.node)) {
      break;
    } else if (c.peek_group(Delimiter::Parenthesis)) {
      n = make_node(NodeKind::ExprCall);
      n->push(std::move(e.node));
      QV_TRY(ah, call_args(c, *n, e.h));
      h = std::max(h, ah);
    } else if (c.peek_group(Delimiter::Bracket)) {
      n = make_node(NodeKind::ExprIndex);
      n->push(std::move(e.node));
      const TokenTree& g = c.bump();
      Cursor in = c.enter(g);
      std::vector<Element> children;
      DepthBump bump(c.ctx(), e.h);
      QV_TRY(index, whole_group_expr(in));
      h = std::max(h, index.h + 1);
      push_node(children, std::move(index.node));
      n->push_group(g, std::move(children));
    } else {
      break;
    }
    QV_TRY(done, checked(c, std::move(n), h));
    e = std::move(done);
  }
  return e;
}

// Prefix operators over a postfix chain; outer attributes go on the expression they precede.
ErrorOr<Parsed> unary(Cursor& c, ExprRestrictions r) {
  std::vector<Element> attrs;
  QV_RETURN_IF_ERROR(outer_attrs(c, attrs));
  Parsed e;
  // `box e` likewise: unstable, left for the compiler to refuse.
  bool box = c.peek_ident("box") && c.peek(1) && !c.peek_punct('.', 1) && !c.peek_punct(';', 1) &&
             !c.peek_punct(',', 1) && !c.peek_punct(')', 1);
  if (c.peek_punct('-') || c.peek_punct('!') || c.peek_punct('*') || box) {
    DepthGuard guard(c);
    if (!guard.ok()) return guard.error();
    NodeBox n = make_node(NodeKind::ExprUnary);
    n->push(c.bump());
    QV_TRY(operand, unary(c, no_statement(r)));
    int h = operand.h + 1;
    n->push(std::move(operand.node));
    QV_TRY(done, checked(c, std::move(n), h));
    e = std::move(done);
  } else if (c.peek_punct('&')) {
    QV_TRY(done, ref_expr(c, r));
    e = std::move(done);
  } else {
    QV_TRY(p, primary(c, r));
    QV_TRY(done, postfix(c, r, std::move(p)));
    e = std::move(done);
  }
  if (!attrs.empty()) {
    auto& elems = e.node->elems;
    elems.insert(elems.begin(), std::make_move_iterator(attrs.begin()),
                 std::make_move_iterator(attrs.end()));
  }
  return e;
}

}  // namespace

ErrorOr<NodeBox> expr(Cursor& c, ExprRestrictions r) {
  QV_TRY(e, assoc(c, r, kAssign));
  return std::move(e.node);
}

bool is_block_like(const Node& e) {
  switch (e.kind) {
    case NodeKind::ExprIf:
    case NodeKind::ExprMatch:
    case NodeKind::ExprWhile:
    case NodeKind::ExprLoop:
    case NodeKind::ExprFor:
    case NodeKind::ExprBlock:
    case NodeKind::ExprAsync:
      return true;
    case NodeKind::ExprMacro: {
      // A braced macro call, like a block, needs no `;` after it.
      const Node* mac = e.child(NodeKind::MacroCall);
      if (!mac || mac->elems.empty()) return false;
      const Element& last = mac->elems.back();
      return last.is_token() && last.token.is_group(Delimiter::Brace);
    }
    default:
      return false;
  }
}

ErrorOr<NodeBox> block(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return guard.error();
  // A `$body:block` fragment of macro_rules arrives as an invisible group around the braces:
  // the block is the braces inside, the invisible delimiters carry no meaning.
  if (c.peek_group(Delimiter::None) && c.peek()->stream().size() == 1 &&
      c.peek()->stream()[0].is_group(Delimiter::Brace)) {
    const TokenTree& wrapper = c.bump();
    Cursor inner = c.enter(wrapper);
    return block(inner);
  }
  if (!c.peek_group(Delimiter::Brace)) return c.error_expected("curly braces");
  const TokenTree& g = c.bump();
  Cursor in = c.enter(g);
  std::vector<Element> children;
  QV_RETURN_IF_ERROR(block_contents(in, children));
  if (!in.at_end()) return in.error("unexpected token, expected `}`");
  NodeBox n = make_node(NodeKind::Block);
  n->push_group(g, std::move(children));
  return n;
}

}  // namespace qv::syntax
