//! The oracle's table of this crate's macros; the runner (runner.rs of
//! diagnostics/macros) hands each invocation of a diagnostics case to its
//! logic under `ravelin2::test::expand`.

include!("../../macros/src/runner.rs");

/// The package a case depends on for these macros.
const CRATE: &str = "e2e-interop-macros";

/// Every macro of the crate whose logic runs outside the compiler, by the
/// name a consumer calls it by.
fn macros() -> Vec<(&'static str, Kind, Logic)> {
    use Kind::*;
    use Logic::*;
    vec![
        ("Places", Derive, One(super::derive_places_logic)),
        ("Flagged", Derive, One(super::derive_flagged_logic)),
        ("syn_errors", FunctionLike, One(super::syn_errors_logic)),
        ("syn_expr", FunctionLike, One(super::syn_expr_logic)),
        ("Configured", Derive, One(super::derive_configured_logic)),
        (
            "compile_errors",
            FunctionLike,
            One(super::compile_errors_logic),
        ),
        (
            "not_compile_errors",
            FunctionLike,
            One(super::not_compile_errors_logic),
        ),
        ("try_fn", FunctionLike, One(super::try_fn_logic)),
        ("percent", FunctionLike, One(super::percent_logic)),
        (
            "helped_errors",
            FunctionLike,
            One(super::helped_errors_logic),
        ),
        (
            "collected_errors",
            FunctionLike,
            One(super::collected_errors_logic),
        ),
        (
            "literals_stop",
            FunctionLike,
            One(super::literals_stop_logic),
        ),
        ("empty_error", FunctionLike, One(super::empty_error_logic)),
        (
            "empty_collect",
            FunctionLike,
            One(super::empty_collect_logic),
        ),
        ("options", FunctionLike, One(super::options_logic)),
    ]
}

/// The macros that only run inside the compiler, and why.
const INSIDE_COMPILER_ONLY: &[(&str, Kind, &str)] = &[
    (
        "old_places",
        Kind::FunctionLike,
        "reports at the compiler's own tokens, which it is about",
    ),
    (
        "placed_errors",
        Kind::FunctionLike,
        "Error::to_compile_error gives the compiler's tokens only",
    ),
];
