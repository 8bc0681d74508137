// Which characters Rust's `char::escape_debug` writes as `\u{..}`, from a generated table.
#pragma once

namespace ravelin::standalone::detail {

// Grapheme extenders, and what Rust does not count as printable: controls,
// format characters, separators other than ` `, private use, unassigned.
bool is_escaped_by_debug(char32_t code);

}  // namespace ravelin::standalone::detail
