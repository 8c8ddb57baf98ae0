// The attribute's arguments: everything written inside `#[instrument(...)]`, read into one
// value that code generation reads. Nothing here knows how bodies are generated.
//
// Every type is a plain value; copying one copies it deeply (syntax trees included).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::attr {

// The custom keywords of the argument grammar. A keyword matches one identifier token whose
// text is exactly the keyword (`r#name` is not `name`).
namespace kw {
inline constexpr std::string_view name = "name";
inline constexpr std::string_view target = "target";
inline constexpr std::string_view parent = "parent";
inline constexpr std::string_view follows_from = "follows_from";
inline constexpr std::string_view level = "level";
inline constexpr std::string_view skip = "skip";
inline constexpr std::string_view skip_all = "skip_all";
inline constexpr std::string_view fields = "fields";
inline constexpr std::string_view err = "err";
inline constexpr std::string_view ret = "ret";
}  // namespace kw

// ---- levels ----

struct Level {
  enum class Kind : uint8_t { Trace, Debug, Info, Warn, Error, Path };
  Kind kind = Kind::Info;
  syntax::NodeBox path;  // Kind::Path: the user's path (a Path node), spans kept

  static Level named(Kind k) { return Level{k, {}}; }
  // `::quorvel::Level::INFO` on the call site, or the path's own tokens.
  void render(TokenStream& out) const;
  TokenStream tokens() const;
};

// ---- names and targets ----

struct LitStrOrIdent {
  enum class Kind : uint8_t { LitStr, Ident };
  Kind kind = Kind::LitStr;
  TokenTree token;  // the user's literal or identifier, with its span

  void render(TokenStream& out) const { out.push(token); }
};

// ---- custom fields ----

enum class FieldKind : uint8_t { Debug, Display, Value };

// The sigil of a kind on the call site: `?`, `%`, or nothing for Value.
void render(FieldKind kind, TokenStream& out);

struct FieldName {
  enum class Kind : uint8_t { Dotted, Braced };
  Kind kind = Kind::Dotted;
  // Dotted: the identifiers and the `.` tokens between them, as written (odd positions are
  // dots). Any identifier token is accepted, keywords included.
  std::vector<TokenTree> dotted;
  // Braced: the expression written between the braces (the braces are not kept).
  syntax::NodeBox braced;

  // Dotted names only: the first and the last identifier.
  const TokenTree& first() const { return dotted.front(); }
  const TokenTree& last() const { return dotted.back(); }
  // The identifier a parameter of the same name is dropped for: a dotted name whose first
  // and last identifiers have the same text; nullptr otherwise.
  const TokenTree* single_ident() const;
  void render(TokenStream& out) const;
};

struct Field {
  FieldName name;
  syntax::NodeBox value;  // absent when there is no `=`
  FieldKind kind = FieldKind::Value;

  void render(TokenStream& out) const;
};

struct Fields {
  struct Entry {
    Field field;
    std::optional<TokenTree> comma;  // the `,` that followed it in the source
  };
  std::vector<Entry> entries;

  // Each field followed by its own comma; an empty list renders as nothing.
  void render(TokenStream& out) const;
};

// ---- `ret` and `err` options ----

enum class FormatMode : uint8_t { Default, Display, Debug };

struct EventArgs {
  std::optional<Level> level_arg;  // `level = ...` inside the parentheses
  FormatMode mode = FormatMode::Default;
  Span keyword;  // of the `ret` or `err` that asked for the event

  // The event's level: the one given, else `fallback`.
  Level level(const Level& fallback) const;
};

// ---- the whole list ----

struct InstrumentArgs {
  std::optional<Level> level_arg;
  std::optional<LitStrOrIdent> name;
  std::optional<LitStrOrIdent> target_arg;
  syntax::NodeBox parent;        // an expression, or empty
  syntax::NodeBox follows_from;  // an expression, or empty
  // A set by text (each text once), kept in the order written so that every choice that
  // depends on it is deterministic.
  std::vector<TokenTree> skip_names;
  bool skip_all = false;
  std::optional<Fields> fields;
  std::optional<EventArgs> err_event;
  std::optional<EventArgs> ret_event;
  // One record per unrecognized token tree, in the order met.
  std::vector<Diagnostic> collected_warnings;

  // The span's level: `level_arg`, else Info.
  Level level() const;
  // The target's tokens, or `module_path!()` on the call site.
  TokenStream target() const;
  // The warning block: `{}` or one unit per collected warning inside one brace group.
  TokenStream warnings() const;
  // Whether `skip(...)` names `name` (by text; a raw identifier's text keeps its `r#`).
  bool skips(std::string_view name) const;
};

// Reads the tokens inside the attribute's delimiters (empty for a bare `#[instrument]`).
ErrorOr<InstrumentArgs> parse_args(const TokenStream& tokens);

}  // namespace qv::attr
