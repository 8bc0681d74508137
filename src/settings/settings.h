// The attribute's settings and the parser for its argument list.
#pragma once

#include "../../host/token_stream.h"
#include "../lib/error.h"

namespace ravelin {

enum class Setting : int { AssertUnwindSafe = 0, AllowNotMacro = 1, ProcMacroHack = 2 };

// Keywords in the order `Setting` declares them.
inline constexpr TextView kSettingKeywords[] = {"assert_unwind_safe", "allow_not_macro",
                                                "proc_macro_hack"};
inline constexpr std::size_t kSettingCount = sizeof kSettingKeywords / sizeof kSettingKeywords[0];

// Settings in the order they were added; a value may stand more than once.
class Settings {
 public:
  void set(Setting setting) { settings_.push_back(setting); }
  bool is_set(Setting setting) const;
  const List<Setting>& list() const { return settings_; }

 private:
  List<Setting> settings_;
};

// `setting, setting, ...` with at most one trailing comma.
Result<Settings> parse_settings(TokenStream args);
Result<Setting> ident_to_setting(Ident ident);

}  // namespace ravelin
