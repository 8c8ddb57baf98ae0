#include "expand/span_parts.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "expand/record_type.h"
#include "expand/renamer.h"
#include "syntax/template.h"

namespace qv::expand {

namespace {

// A parameter as the span records it: `exposed()` is the field's name (and what `skip` and
// custom fields are compared with), `binding()` the identifier the body binds.
struct FieldEntry {
  ParamName param;
  std::optional<TokenTree> alias;  // the name the user knows, when it is not the binding's

  const TokenTree& exposed() const { return alias ? *alias : param.ident; }
  const TokenTree& binding() const { return param.ident; }
};

std::vector<FieldEntry> field_entries(const std::vector<syntax::Element>& params,
                                      const syntax::Node* self_type) {
  std::vector<ParamName> names = walk_params(params);
  std::vector<FieldEntry> out;
  out.reserve(names.size());
  for (ParamName& p : names) {
    FieldEntry& e = out.emplace_back();
    // The inner function of an async-trait body takes the receiver as `_self`; the user
    // knows it as `self`.
    if (self_type && p.ident.text() == "_self") e.alias = TokenTree::ident("self", p.ident.span());
    e.param = std::move(p);
  }
  return out;
}

// Names looked up once per parameter or per skipped name: sets, so that long lists
// (thousands of parameters, skips or fields) cost linear time. The views point into the
// arguments and the entries, which outlive them.
using NameSet = std::unordered_set<std::string_view>;

// The first name of `skip(...)`, in the order written, that no parameter has.
const TokenTree* unmatched_skip(const attr::InstrumentArgs& args,
                                const std::vector<FieldEntry>& entries) {
  if (args.skip_names.empty()) return nullptr;
  NameSet exposed;
  exposed.reserve(entries.size());
  for (const FieldEntry& e : entries) exposed.insert(e.exposed().text());
  for (const TokenTree& name : args.skip_names) {
    if (exposed.count(name.text()) == 0) return &name;
  }
  return nullptr;
}

// What leaves a parameter out of the span's fields: a `skip` of its name, or a custom field
// named exactly like it, which replaces it.
NameSet left_out_names(const attr::InstrumentArgs& args) {
  NameSet names;
  for (const TokenTree& s : args.skip_names) names.insert(s.text());
  if (args.fields) {
    for (const attr::Fields::Entry& e : args.fields->entries) {
      if (const TokenTree* id = e.field.name.single_ident()) names.insert(id->text());
    }
  }
  return names;
}

// A parameter recorded through `Debug` passes through a check spanned at the parameter: a type
// without `Debug` is one error there, which says how to leave the parameter out.
TokenStream debug_check(const FieldEntry& e) {
  return tmpl(QV_TMPL("::quorvel::__private::ParamDebug::param_debug(&#binding)"),
              {{"binding", e.binding()}}, e.binding().span());
}

// Appends the parameter's field, and the comma after it.
void param_field_into(TokenStream& out, const FieldEntry& e) {
  if (e.param.record_type == RecordType::Value) {
    tmpl_into(out, QV_TMPL("#exposed = #binding,"),
              {{"exposed", e.exposed()}, {"binding", e.binding()}});
  } else {
    // `__private::debug` is `field::debug`, under a name the runtime's `span!` knows for a
    // value that only reads a place (no branch to check).
    tmpl_into(out, QV_TMPL("#exposed = ::quorvel::__private::debug(#checked),"),
              {{"exposed", e.exposed()}, {"checked", debug_check(e)}});
  }
}

// The parameter's name and value as the runtime's `enter_span` and `make_span` take them: the
// name added to the comma-separated list (a raw identifier without its `r#`), the value as a
// reference, through debug_check for `Debug`.
void direct_field_into(std::string& names, TokenStream& values, const FieldEntry& e) {
  std::string_view name = e.exposed().text();
  if (name.substr(0, 2) == "r#") name.remove_prefix(2);
  if (!names.empty()) names += ',';
  names += name;
  if (e.param.record_type == RecordType::Value) {
    tmpl_into(values, QV_TMPL("&#binding,"), {{"binding", e.binding()}});
  } else {
    tmpl_into(values, QV_TMPL("&::quorvel::field::debug(#checked),"),
              {{"checked", debug_check(e)}});
  }
}

// Custom field values are written in terms of the user's names; renaming them to the
// bindings (and `Self` to the self type) lets them compile inside an inner function.
void rewrite_custom_fields(attr::InstrumentArgs& args, const std::vector<FieldEntry>& entries,
                           const syntax::Node* self_type) {
  if (!args.fields) return;
  IdentAndTypesRenamer renamer;
  for (const FieldEntry& e : entries)
    renamer.identifier_pairs.emplace_back(e.exposed(), e.binding());
  if (self_type) {
    renamer.type_pairs.emplace_back("Self",
                                    syntax::NodeBox(std::make_unique<syntax::Node>(*self_type)));
  }
  for (attr::Fields::Entry& e : args.fields->entries) {
    if (e.field.value) renamer.visit(e.field.value);
  }
}

// The custom fields as Fields::render writes them, except that a value with `?` or `%` goes
// through a check spanned at the value: a type without the trait is one error there.
void custom_fields_into(TokenStream& out, const attr::Fields& fields) {
  for (const attr::Fields::Entry& e : fields.entries) {
    const attr::Field& f = e.field;
    if (f.value && f.kind != attr::FieldKind::Value) {
      f.name.render(out);
      out.push(TokenTree::punct('='));
      attr::render(f.kind, out);
      const Span at = f.value->span();
      TokenTree value = TokenTree::group(Delimiter::Parenthesis, syntax::to_tokens(*f.value), at);
      tmpl_into(out,
                f.kind == attr::FieldKind::Debug
                    ? QV_TMPL("::quorvel::__private::FieldDebug::field_debug(&#value)")
                    : QV_TMPL("::quorvel::__private::FieldDisplay::field_display(&#value)"),
                {{"value", value}}, at);
    } else {
      f.render(out);
    }
    if (e.comma) out.push(*e.comma);
  }
}

TokenStream span_name(const attr::InstrumentArgs& args, std::string_view name) {
  TokenStream out;
  if (args.name) {
    args.name->render(out);
  } else {
    out.push(TokenTree::string_literal(name));
  }
  return out;
}

}  // namespace

SpanParts span_parts(const std::vector<syntax::Element>& params, attr::InstrumentArgs& args,
                     std::string_view name, const syntax::Node* self_type) {
  SpanParts parts;
  parts.level = args.level().tokens();
  parts.target = args.target();
  if (args.follows_from) {
    parts.follows_from =
        tmpl(QV_TMPL("for cause in #causes { __quorvel_attr_span.follows_from(cause); }"),
             {{"causes", syntax::to_tokens(*args.follows_from)}});
  }

  std::vector<FieldEntry> entries = field_entries(params, self_type);
  if (const TokenTree* missing = unmatched_skip(args, entries)) {
    parts.span = tmpl(QV_TMPL("compile_error!(\"attempting to skip non-existent parameter\")"), {},
                      missing->span());
    return parts;
  }

  // Without custom fields or a parent every value only reads a place: the span can then be
  // made by a plain call, which costs the compiler less to check than the macro. The macro's
  // form is then only needed for the synchronous guard with `follows_from`.
  const bool direct = !args.parent && (!args.fields || args.fields->entries.empty());
  const bool macro = !direct || args.follows_from;

  TokenStream parent_part;
  if (args.parent)
    parent_part = tmpl(QV_TMPL("parent: #parent,"), {{"parent", syntax::to_tokens(*args.parent)}});

  // `::quorvel::span!(target: #target, #parent_part #level, #name, #(#param_fields,)*
  // #custom_fields)`, the arguments expanded or rendered in place one after another.
  TokenStream span_args;
  if (macro) {
    // Room for what most spans hold (the head is about sixteen trees, a field at most
    // twelve), so that the stream is not moved as it grows.
    span_args.reserve(16 + parent_part.size() + 12 * entries.size());
    tmpl_into(span_args, QV_TMPL("target: #target, #parent_part #level, #name,"),
              {{"target", parts.target},
               {"parent_part", parent_part},
               {"level", parts.level},
               {"name", span_name(args, name)}});
  }
  std::string names;
  TokenStream values;
  if (!args.skip_all) {
    const NameSet left_out = left_out_names(args);
    for (const FieldEntry& e : entries) {
      // A parameter under `cfg` is not recorded: where it is configured away, naming it
      // would be an error, and the span's fields cannot be made conditional.
      if (e.param.conditional || left_out.count(e.exposed().text()) != 0) continue;
      if (macro) param_field_into(span_args, e);
      if (direct) direct_field_into(names, values, e);
    }
  }
  if (direct) {
    tmpl_into(parts.direct,
              QV_TMPL("#name, #target, #level, module_path!(), file!(), line!(), #names, #values"),
              {{"name", span_name(args, name)},
               {"target", parts.target},
               {"level", parts.level},
               {"names", TokenTree::string_literal(names)},
               {"values", TokenTree::group(Delimiter::Parenthesis, std::move(values))}});
  }
  if (!macro) return parts;
  rewrite_custom_fields(args, entries, self_type);
  if (args.fields) custom_fields_into(span_args, *args.fields);
  parts.span = tmpl(QV_TMPL("::quorvel::span! #args"),
                    {{"args", TokenTree::group(Delimiter::Parenthesis, std::move(span_args))}});
  return parts;
}

}  // namespace qv::expand
