//! An expression macro with two errors, called where rustc expands the
//! argument eagerly, and in plain expressions: each message shows.

use e2e_diagnostics_macros::{each_error, expr_errors, expr_fallback, expr_returned};

pub const CONCAT: &str = concat!(expr_errors!(a b), "x");
pub fn formatted() -> String { format!(expr_errors!(c d)) }
pub const INCLUDED: &str = include_str!(expr_errors!(e f));
#[doc = expr_errors!(g h)]
pub struct Documented;
pub const WITH_FALLBACK: &str = concat!(expr_fallback!(i j), "x");
pub const RETURNED: &str = concat!(expr_returned!(k l));
pub fn plain() -> u8 { expr_errors!(m n) }
pub fn in_format() -> String { format!("{}", expr_errors!(o p)) }
pub const UNDECLARED: &str = concat!(each_error!(q r), "x");
