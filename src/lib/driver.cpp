// The expansion driver.
#include "driver.h"

#include <initializer_list>

#include "../parse/inner_attributes.h"
#include "../settings/settings.h"
#include "body.h"

namespace ravelin {
namespace {

constexpr TextView kNotAMacroMessage =
    "#[ravelin] attribute can be used only with procedural macros\n"
    "\n"
    "  = hint: if you are really sure that #[ravelin] should be applied to this exact function, "
    "use #[ravelin(allow_not_macro)]\n";

bool any_path_is(const List<Attribute>& attrs, std::initializer_list<TextView> names) {
  for (const Attribute& attr : attrs) {
    for (TextView name : names) {
      if (attr.path_is_ident(name)) return true;
    }
  }
  return false;
}

// Whether an attribute marks the item as `proc_macro`, `proc_macro_derive`
// or `proc_macro_attribute`.
bool is_proc_macro(const List<Attribute>& attrs) {
  return any_path_is(attrs, {"proc_macro", "proc_macro_derive", "proc_macro_attribute"});
}

bool detect_proc_macro_hack(const List<Attribute>& attrs) {
  return any_path_is(attrs, {"proc_macro_hack"});
}

}  // namespace

Result<TokenStream> impl_ravelin(TokenStream args, TokenStream item) {
  // The item first, so that its error wins over one in the arguments.
  Result<SplitItem> split = parse_input(std::move(item));
  if (!split.ok()) return std::move(split.error());
  Result<Settings> parsed = parse_settings(std::move(args));
  if (!parsed.ok()) return std::move(parsed.error());
  Settings& settings = parsed.value();
  const SplitItem& parts = split.value();

  const bool proc_macro = is_proc_macro(parts.attrs);
  if (proc_macro) settings.set(Setting::AssertUnwindSafe);
  if (detect_proc_macro_hack(parts.attrs)) settings.set(Setting::ProcMacroHack);
  if (settings.is_set(Setting::ProcMacroHack)) settings.set(Setting::AllowNotMacro);
  if (!settings.is_set(Setting::AllowNotMacro) && !proc_macro) {
    return Error(Span::call_site(), Text(kNotAMacroMessage));
  }

  TokenStream output;
  for (const Attribute& attr : parts.attrs) attr.to_tokens(output);
  for (const TokenTree& tree : parts.signature) output.push(tree);
  // Inner attributes cannot stand inside the closure; at the front of the
  // new body they still apply to the whole function.
  BodyParts body = parse_inner_attrs(parts.body);
  TokenStream contents = std::move(body.inner_attrs);
  contents.extend(gen_body(body.block, settings));
  output.push(Group(Delimiter::Brace, std::move(contents)));
  return output;
}

TokenStream item_with_error(TokenStream item, Error error) {
  item.extend(std::move(error).into_compile_error());
  return item;
}

}  // namespace ravelin
