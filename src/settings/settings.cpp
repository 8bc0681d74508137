// Parses `#[ravelin(...)]` arguments into settings.
#include "settings.h"

#include "../parse/invisible_groups.h"

namespace ravelin {

Result<Setting> ident_to_setting(Ident ident) {
  // A keyword's index in the table is its setting's numeric value, so both must keep the same
  // order.
  for (std::size_t code = 0; code < kSettingCount; ++code) {
    if (ident == kSettingKeywords[code]) return static_cast<Setting>(code);
  }
  Text message = "unknown setting `" + ident.text() + "`, expected one of ";
  for (std::size_t code = 0; code < kSettingCount; ++code) {
    if (code != 0) message += ", ";
    message += '`';
    message += kSettingKeywords[code];
    message += '`';
  }
  return Error(ident.span(), std::move(message));
}

Result<Settings> parse_settings(TokenStream args) {
  Settings settings;
  // A setting passed through `$setting:meta` or `$setting:expr` arrives in
  // an invisible group.
  TreeCursor cursor(flatten_invisible(args));
  // Each round reads a keyword, then a comma, and the input may end before either: empty arguments
  // and a trailing comma pass, while `,` alone fails with "expected identifier".
  for (;;) {
    Optional<TokenTree> tree = cursor.take();
    if (!tree) return settings;
    const Ident* ident = tree->ident();
    if (ident == nullptr) return Error(tree->span(), "expected identifier");
    Result<Setting> setting = ident_to_setting(*ident);
    if (!setting.ok()) return std::move(setting.error());
    settings.set(setting.value());

    // This overwrites the tree that `ident` points into, so the keyword has to be handled before
    // it.
    tree = cursor.take();
    if (!tree) return settings;
    if (!tree->is_punct(',')) return Error(tree->span(), "expected `,`");
  }
}

}  // namespace ravelin
