//! The oracle's table of this crate's macros; the runner (runner.rs of
//! diagnostics/macros) hands each invocation of a diagnostics case to its
//! logic under `ravelin2::test::expand`.

include!("../../macros/src/runner.rs");

/// The package a case depends on for these macros.
const CRATE: &str = "e2e-api-macros";

/// Every macro of the crate whose logic runs outside the compiler, by the
/// name a consumer calls it by. `sum!` and `sum_in_expression!` place their
/// `Err` by hand inside the compiler; here it stops the run, the same errors.
fn macros() -> Vec<(&'static str, Kind, Logic)> {
    vec![
        (
            "Record",
            Kind::Derive,
            Logic::OneResult(super::record_logic),
        ),
        (
            "sum",
            Kind::FunctionLike,
            Logic::OneResult(super::sum_logic),
        ),
        (
            "sum_in_expression",
            Kind::FunctionLike,
            Logic::OneResult(super::sum_logic),
        ),
        (
            "number",
            Kind::FunctionLike,
            Logic::One(super::number_logic),
        ),
        (
            "long_message",
            Kind::FunctionLike,
            Logic::One(super::long_message_logic),
        ),
    ]
}

/// None of them runs only inside the compiler.
const INSIDE_COMPILER_ONLY: &[(&str, Kind, &str)] = &[];
