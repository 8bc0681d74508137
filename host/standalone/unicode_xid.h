// Unicode character classes the standalone lexer needs, from generated tables.
#pragma once

namespace ravelin::standalone::detail {

// Unicode XID_Start: may begin an identifier (Rust also lets `_` begin one).
bool is_xid_start(char32_t code);
// Unicode XID_Continue: may follow the first character of an identifier.
bool is_xid_continue(char32_t code);

}  // namespace ravelin::standalone::detail
