// Bodies that only build a future (the shape an async-trait style macro writes): the
// instrumentation moves into the future, or into the inner `async fn`, that does the work.
#pragma once

#include <optional>
#include <string_view>

#include "attr/args.h"
#include "host/tokens.h"
#include "syntax/node.h"

namespace qv::expand {

struct AsyncBodyShape {
  enum class Kind : uint8_t { InnerFunction, AsyncBlock };
  Kind kind = Kind::AsyncBlock;
  const syntax::Node* inner_function = nullptr;    // InnerFunction: the inner ItemFn
  const syntax::Node* block_expression = nullptr;  // AsyncBlock: the ExprAsync node
  bool wrapped = false;  // AsyncBlock: the first argument of a `Box::pin` call
};

struct AsyncInfo {
  const syntax::Node* matched_statement = nullptr;
  AsyncBodyShape shape;
  syntax::NodeBox found_self_type;  // a path type, owned; InnerFunction only
  const syntax::Node* outer_function = nullptr;

  // Looks at the precise parse of a function (an ItemFn node), which must outlive the result.
  static std::optional<AsyncInfo> from_fn(const syntax::Node& item_fn);
  // The complete replacement for the outer function.
  static TokenStream gen_async(AsyncInfo info, attr::InstrumentArgs args, std::string_view name);
};

}  // namespace qv::expand
