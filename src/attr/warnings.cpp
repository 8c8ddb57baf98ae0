// Warnings for input that matches no argument. Stable Rust has no way for a macro to emit a
// warning, so each place gets a deprecated constant that is used at once: the compiler's
// deprecation lint then reports the use at the unrecognized token, with our text as its note.
#include "attr/args.h"
#include "syntax/template.h"

namespace qv::attr {

namespace {

TokenStream warning_unit(const Diagnostic& record) {
  // Every token on the record's span, so the compiler points at the unrecognized input. The
  // template gives its own tokens (delimiters included) that span; the note is made with it.
  Span s = record.start;
  TokenTree note = TokenTree::string_literal("found unrecognized input, " + record.message, s);
  // The deprecation is a device, not a version: without the `allow`, clippy's check of the
  // `since` text (an error by default) and its unit-binding lint would add their own reports.
  return tmpl(
      QV_TMPL("#[warn(deprecated)] #[allow(clippy::deprecated_semver, clippy::let_unit_value)] {"
              "  #[deprecated(since = \"not actually deprecated\", note = #note)]"
              "  const QUORVEL_INSTRUMENT_WARNING: () = ();"
              "  let _ = QUORVEL_INSTRUMENT_WARNING;"
              "}"),
      {{"note", std::move(note)}}, s);
}

}  // namespace

TokenStream InstrumentArgs::warnings() const {
  TokenStream units;
  for (const Diagnostic& record : collected_warnings) units.append(warning_unit(record));
  TokenStream out;
  out.push(TokenTree::group(Delimiter::Brace, std::move(units)));
  return out;
}

}  // namespace qv::attr
