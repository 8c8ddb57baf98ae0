// Readable layout of token trees. Spacing follows a few habits of hand-written Rust (`a::b`,
// `f(x)`, `&mut x`, `Vec<u8>`, `x: u8,`) and two hard rules that keep the text lexing back to
// the same tokens: a joint punctuation character touches the next one, and two tokens that
// would fuse (two words, or an alone punctuation character and another one) are kept apart.
//
// A run of joint characters is what the lexer saw, not always one operator (`?;`, `,>`, `>::`),
// so spacing looks at how a run begins (before it) and how it ends (after it).
#include "syntax/pretty.h"

#include <string>
#include <string_view>

#include "syntax/cursor.h"

namespace qv::syntax {
namespace {

// Keywords after which `(` and `::` are spaced and a prefix operator may follow; the path
// keywords behave as names, and `pub(crate)` is written together.
bool spaced_keyword(std::string_view w) {
  return is_keyword(w) && w != "self" && w != "Self" && w != "super" && w != "crate" &&
         w != "true" && w != "false" && w != "pub";
}

bool starts_item(std::string_view w) {
  for (std::string_view k : {"fn", "pub", "impl", "struct", "enum", "trait", "mod", "use", "const",
                             "static", "type", "extern", "unsafe", "async", "union", "let"})
    if (w == k) return true;
  return false;
}

bool run_ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with(std::string_view s, std::string_view head) {
  return s.substr(0, head.size()) == head;
}

class Printer {
 public:
  explicit Printer(PrettyOptions options) : opt_(options) {}

  std::string take() {
    newline();
    return std::move(out_);
  }

  // `block`: the stream is a block's contents or the top level, where `;`, `}` and
  // attributes end lines.
  void stream(const TokenStream& s, bool block) {
    for (size_t i = 0; i < s.size(); ++i) {
      const TokenTree& t = s[i];
      const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
      switch (t.kind()) {
        case TokenKind::Punct:
          punct(s, i, block);
          break;
        case TokenKind::Ident:
        case TokenKind::Literal: {
          write(separator_before_word(), mark(t.span()) + t.text());
          bool lifetime = t.is_ident() && after_punct('\'');
          last_ = Last{};
          last_.kind = t.is_ident() ? Kind::Ident : Kind::Literal;
          last_.word = t.text();
          last_.lifetime = lifetime;
          break;
        }
        case TokenKind::Group:
          group(t, next, block);
          break;
      }
    }
  }

 private:
  enum class Kind { Start, Open, Ident, Literal, Punct, CloseParen, CloseBrace };
  struct Last {
    Kind kind = Kind::Start;
    std::string word;       // Ident, Literal: its text
    bool lifetime = false;  // Ident: the name of a lifetime (`&'a [u8]`)
    // Punct: the run of joint characters it belongs to, how much of it is written, whether
    // it is a prefix operator, and whether its last `<` or `>` opened or closed generics.
    std::string run;
    size_t written = 0;
    bool unary = false;
    bool generic = false;
    bool joint = false;  // the last character written touches what follows
  };

  void punct(const TokenStream& s, size_t i, bool block) {
    const TokenTree& t = s[i];
    bool inside_run = last_.kind == Kind::Punct && last_.written < last_.run.size();
    if (inside_run) {
      out_ += mark(t.span());
      out_ += t.punct_char();
    } else {
      std::string run(1, t.punct_char());
      for (size_t j = i;
           j + 1 < s.size() && s[j].spacing() == Spacing::Joint && s[j + 1].is_punct(); ++j)
        run += s[j + 1].punct_char();
      // Closure parameters sit between bars that touch them: `|x: u8| x + 1`, `|&x| x`.
      bool opens_closure = run[0] == '|' && !starts_with(run, "||") && prefix_position();
      bool closes_closure = run == "|" && closure_ && !opens_closure;
      std::string_view operand = std::string_view(run).substr(opens_closure ? 1 : 0);
      bool unary = prefix_position() && operand.find_first_not_of("-*&!?") == std::string::npos;
      bool opens = run[0] == '<' && !starts_with(run, "<=") && !starts_with(run, "<<") &&
                   !starts_with(run, "<-") &&
                   (last_.kind == Kind::Ident || last_.kind == Kind::Open ||
                    last_.kind == Kind::Punct || last_.kind == Kind::Start);
      std::string_view sep = separator_before_run(run);
      if (closes_closure && last_.kind != Kind::Punct) sep = "";
      if (opens_closure || closes_closure) closure_ = opens_closure;
      write(sep, mark(t.span()) + t.punct_char());
      Last l;
      l.kind = Kind::Punct;
      // `Vec<&str>`, `Option<*const u8>`: what follows a generic `<` in its run is a prefix.
      bool prefix_after_angle =
          opens && run.size() > 1 && run.find_first_not_of("&*", 1) == std::string::npos;
      l.run = std::move(run);
      l.unary = unary || opens_closure || prefix_after_angle;
      l.generic = opens;
      last_ = std::move(l);
    }
    track_angles(t.punct_char());
    ++last_.written;
    last_.joint = t.spacing() == Spacing::Joint;
    // In braces a `,` separates match arms or fields, which read best one to a line.
    if (block && (t.is_punct(';') || (t.is_punct(',') && angle_ == 0 && !closure_)) &&
        last_.written == last_.run.size())
      newline();
  }

  // Generic brackets open in the current group, so that `>` knows whether it closes them.
  void track_angles(char c) {
    const std::string& run = last_.run;
    size_t k = last_.written;
    if (c == '<') {
      bool turbofish = k >= 2 && run[k - 1] == ':' && run[k - 2] == ':';
      if ((k == 0 && last_.generic) || turbofish) {
        ++angle_;
        last_.generic = true;
      } else {
        last_.generic = false;
      }
    } else if (c == '>') {
      bool arrow = k > 0 && (run[k - 1] == '-' || run[k - 1] == '=');
      bool compare = k + 1 < run.size() && run[k + 1] == '=';
      last_.generic = angle_ > 0 && !arrow && !compare;
      if (last_.generic) --angle_;
    } else if (k > 0) {
      last_.generic = false;
    }
  }

  void group(const TokenTree& t, const TokenTree* next, bool block) {
    switch (t.delimiter()) {
      case Delimiter::None:
        // Text cannot show invisible delimiters: the contents stand in their place.
        if (opt_.spans) {
          invisible(t, block);
        } else {
          stream(t.stream(), block);
        }
        return;
      case Delimiter::Parenthesis:
      case Delimiter::Bracket: {
        bool paren = t.delimiter() == Delimiter::Parenthesis;
        bool attribute =
            !paren && last_.kind == Kind::Punct && (last_.run == "#" || last_.run == "#!");
        bool visibility = last_.kind == Kind::Ident && (last_.word == "pub" || last_.word == "in");
        write(separator_before_group(), mark(open_span(t)) + (paren ? "(" : "["));
        inner(t.stream(), false);
        out_ += mark(close_span(t));
        out_ += paren ? ")" : "]";
        last_ = Last{};
        last_.kind = Kind::CloseParen;
        // An attribute, or a macro call without `;` (an expansion's `compile_error!(..)`),
        // ends its line when another item or statement follows.
        bool item_follows =
            next && ((next->is_ident() && starts_item(next->text())) || next->is_punct('#'));
        if (block && (attribute || (item_follows && !visibility))) newline();
        return;
      }
      case Delimiter::Brace:
        break;
    }
    bool inline_start = last_.kind == Kind::Start || last_.kind == Kind::Open || at_line_start_;
    write(inline_start ? "" : " ", mark(open_span(t)) + "{");
    if (!block && one_expression(t.stream())) {
      // `f({ x })`, `m!(.., { true } else { false })`: a block inside parentheses that holds
      // one plain expression stays on its line.
      out_ += ' ';
      inner(t.stream(), false);
      write(" ", mark(close_span(t)) + "}");
    } else if (!t.stream().empty()) {
      newline();
      ++indent_;
      inner(t.stream(), true);
      newline();
      --indent_;
      write("", mark(close_span(t)) + "}");
    } else {
      out_ += mark(close_span(t));
      out_ += "}";
    }
    last_ = Last{};
    last_.kind = Kind::CloseBrace;
    // `};`, `},`, `}.f()`, `}?` and `} else` stay on the line; so does the end of a group
    // that is not a block, such as a closure argument.
    bool attached =
        next && ((next->is_punct() &&
                  std::string_view(";,.?=").find(next->punct_char()) != std::string_view::npos) ||
                 next->is_ident("else") || next->is_ident("as"));
    if (!attached && (next || block)) newline();
  }

  static bool one_expression(const TokenStream& s) {
    if (s.empty() || s.size() > 8) return false;
    for (const TokenTree& t : s)
      if (t.is_punct(';') || t.is_group(Delimiter::Brace)) return false;
    return true;
  }

  void inner(const TokenStream& s, bool block) {
    last_ = Last{};
    last_.kind = Kind::Open;
    int angle = angle_;
    bool closure = closure_;
    angle_ = 0;
    closure_ = false;
    stream(s, block);
    angle_ = angle;
    closure_ = closure;
  }

  // Whether a `-`, `*`, `&` or `!` here is a prefix operator.
  bool prefix_position() const {
    switch (last_.kind) {
      case Kind::Start:
      case Kind::Open:
      case Kind::Punct:
      case Kind::CloseBrace:
        return true;
      case Kind::Ident:
        return spaced_keyword(last_.word);
      default:
        return false;
    }
  }

  bool after_start() const { return last_.kind == Kind::Start || last_.kind == Kind::Open; }
  bool after_punct(char tail) const {
    return last_.kind == Kind::Punct && !last_.run.empty() && last_.run.back() == tail;
  }

  std::string_view separator_before_run(const std::string& run) const {
    if (after_start()) return "";
    char first = run[0];
    // A lifetime's quote never fuses with what stands before it: `&'a`, `<'a>`.
    if (first == '\'' && last_.kind == Kind::Punct &&
        (last_.unary || (after_punct('<') && last_.generic)))
      return "";
    // Two alone punctuation characters side by side would lex as one operator.
    if (last_.kind == Kind::Punct) return " ";
    if (first == ',' || first == ';' || first == '?' || first == '.') return "";
    if (first == ':' && !starts_with(run, "::")) return "";
    if (first == '>' && angle_ > 0 && !starts_with(run, ">=")) return "";
    if (starts_with(run, "::") || run == "!") {
      if (last_.kind == Kind::Ident) return spaced_keyword(last_.word) ? " " : "";
      return run != "!" && last_.kind == Kind::CloseParen ? "" : " ";
    }
    if (first == '<' && last_.kind == Kind::Ident && !starts_with(run, "<=") &&
        !starts_with(run, "<<"))
      return "";
    return " ";
  }

  std::string_view separator_before_word() const {
    if (after_start() || (last_.kind == Kind::Punct && last_.joint)) return "";
    if (last_.kind != Kind::Punct) return " ";
    const std::string& run = last_.run;
    if (run_ends_with(run, ".") || run_ends_with(run, "::") || run == "..=" || run == "#" ||
        run == "#!" || run == "$" || last_.unary || (after_punct('<') && last_.generic))
      return "";
    return " ";
  }

  std::string_view separator_before_group() const {
    if (after_start() || (last_.kind == Kind::Punct && last_.joint)) return "";
    switch (last_.kind) {
      case Kind::Ident:
        return spaced_keyword(last_.word) || last_.lifetime ? " " : "";
      case Kind::CloseParen:
        return "";
      case Kind::Literal:
        // `t.0[1]`
        return "";
      case Kind::Punct: {
        const std::string& run = last_.run;
        bool touches = run == "!" || run == "#" || run == "#!" || run_ends_with(run, "::") ||
                       last_.unary || ((after_punct('<') || after_punct('>')) && last_.generic);
        return touches ? "" : " ";
      }
      default:
        return " ";
    }
  }

  void write(std::string_view separator, std::string_view text) {
    if (at_line_start_) {
      out_.append(static_cast<size_t>(indent_) * 4, ' ');
      at_line_start_ = false;
    } else {
      out_ += separator;
    }
    out_ += opening_;
    opening_.clear();
    out_ += text;
  }

  // With spans shown, `⟨line:column⟩` (or `⟨#id⟩` for a span without a position) where the span
  // changes from the previous token's, `⟨⟩` where it goes back to the call site; nothing else.
  std::string mark(Span s) {
    if (!opt_.spans) return std::string();
    std::string where;
    if (s.line) {
      where = std::to_string(s.line) + ":" + std::to_string(s.column);
    } else if (!s.is_call_site()) {
      where = "#" + std::to_string(s.id);
    }
    if (where == where_) return std::string();
    where_ = where;
    return "⟨" + where + "⟩";
  }

  // A group's delimiters as the compiler gets them: an input group handed back unchanged keeps
  // its two, any other group has one span for the whole of it.
  static Span open_span(const TokenTree& t) {
    return t.origin() != kNoOrigin ? t.open_span() : t.span();
  }
  static Span close_span(const TokenTree& t) {
    return t.origin() != kNoOrigin ? t.close_span() : t.span();
  }

  // `«` sticks to the first token inside and `»` to the last one, so that the layout stays that
  // of the contents standing in the group's place.
  void invisible(const TokenTree& t, bool block) {
    size_t open_at = opening_.size();
    opening_ += mark(open_span(t)) + "«";
    stream(t.stream(), block);
    // Nothing was written inside: the group stands where its contents would.
    if (opening_.size() > open_at) write(separator_before_word(), "");
    bool back_to_line_end = at_line_start_ && !out_.empty() && out_.back() == '\n';
    if (back_to_line_end) {
      out_.pop_back();
      at_line_start_ = false;
    }
    out_ += mark(close_span(t));
    out_ += "»";
    if (back_to_line_end) newline();
  }

  void newline() {
    if (at_line_start_) return;
    out_ += '\n';
    at_line_start_ = true;
  }

  std::string out_;
  int indent_ = 0;
  int angle_ = 0;
  bool closure_ = false;  // between the bars of closure parameters
  bool at_line_start_ = true;
  Last last_;
  PrettyOptions opt_;
  std::string where_;    // with spans shown: where the last token written points
  std::string opening_;  // `«` of invisible groups whose first token is still to be written
};

}  // namespace

std::string pretty(const TokenStream& tokens) {
  return pretty(tokens, PrettyOptions{});
}

std::string pretty(const TokenStream& tokens, PrettyOptions options) {
  Printer p(options);
  p.stream(tokens, true);
  return p.take();
}

}  // namespace qv::syntax
