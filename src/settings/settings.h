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

// Which settings are on; setting one twice is setting it once.
class Settings {
 public:
  void set(Setting setting) { bits_ |= bit(setting); }
  bool is_set(Setting setting) const { return (bits_ & bit(setting)) != 0; }

 private:
  static unsigned bit(Setting setting) { return 1u << static_cast<unsigned>(setting); }
  unsigned bits_ = 0;
};

// `setting, setting, ...` with at most one trailing comma.
Result<Settings> parse_settings(TokenStream args);
Result<Setting> ident_to_setting(Ident ident);

}  // namespace ravelin
