// Placeholder until the argument grammar is written: every list reads as the default.
#include "attr/args.h"

#include <stdexcept>

namespace qv::attr {

const TokenTree* FieldName::single_ident() const { return nullptr; }
void FieldName::render(TokenStream&) const { throw std::logic_error("fields: not built yet"); }
void Field::render(TokenStream&) const { throw std::logic_error("fields: not built yet"); }
void Fields::render(TokenStream&) const { throw std::logic_error("fields: not built yet"); }
void Level::render(TokenStream&) const { throw std::logic_error("levels: not built yet"); }
TokenStream Level::tokens() const {
  TokenStream out;
  render(out);
  return out;
}
Level EventArgs::level(const Level& fallback) const { return level_arg ? *level_arg : fallback; }
Level InstrumentArgs::level() const { return level_arg ? *level_arg : Level::named(Level::Kind::Info); }
TokenStream InstrumentArgs::target() const { throw std::logic_error("target: not built yet"); }
TokenStream InstrumentArgs::warnings() const { throw std::logic_error("warnings: not built yet"); }
bool InstrumentArgs::skips(std::string_view) const { return false; }

ErrorOr<InstrumentArgs> parse_args(const TokenStream&) { return InstrumentArgs{}; }

}  // namespace qv::attr
