//! The oracle's table of this crate's macros; the runner (runner.rs) hands
//! each invocation of a diagnostics case to its logic under
//! `ravelin2::test::expand`.

include!("runner.rs");

/// The package a case depends on for these macros.
const CRATE: &str = "e2e-diagnostics-macros";

/// Every macro of the crate whose logic runs outside the compiler, by the
/// name a consumer calls it by.
fn macros() -> Vec<(&'static str, Kind, Logic)> {
    use Kind::*;
    use Logic::*;
    vec![
        ("each_error", FunctionLike, One(super::each_error_logic)),
        ("range_error", FunctionLike, One(super::range_error_logic)),
        ("helped", FunctionLike, One(super::helped_logic)),
        ("warn_items", FunctionLike, One(super::warn_items_logic)),
        (
            "warn_expression",
            FunctionLike,
            One(super::warn_expression_logic),
        ),
        (
            "warn_undeclared",
            FunctionLike,
            One(super::warn_undeclared_logic),
        ),
        ("WarnDerive", Derive, One(super::warn_derive_logic)),
        (
            "warn_call_site",
            Attribute,
            Two(super::warn_call_site_logic),
        ),
        (
            "warn_call_site_bang",
            FunctionLike,
            One(super::warn_call_site_bang_logic),
        ),
        (
            "WarnCallSite",
            Derive,
            One(super::warn_call_site_derive_logic),
        ),
        ("abort_midway", FunctionLike, One(super::abort_midway_logic)),
        ("abort_if", FunctionLike, One(super::abort_if_logic)),
        ("keep", Attribute, Two(super::keep_logic)),
        (
            "returned_after_error",
            FunctionLike,
            One(super::returned_after_error_logic),
        ),
        ("abort_bare", FunctionLike, One(super::abort_bare_logic)),
        ("clean", FunctionLike, One(super::clean_logic)),
        ("expr_errors", FunctionLike, One(super::expr_errors_logic)),
        (
            "expr_fallback",
            FunctionLike,
            One(super::expr_fallback_logic),
        ),
        (
            "expr_returned",
            FunctionLike,
            One(super::expr_returned_logic),
        ),
        ("Named", Derive, One(super::derive_named_logic)),
        ("syn_expr", FunctionLike, One(super::syn_expr_logic)),
        ("warn_place", FunctionLike, One(super::warn_place_logic)),
        ("type_errors", FunctionLike, One(super::type_errors_logic)),
        (
            "type_fallback",
            FunctionLike,
            One(super::type_fallback_logic),
        ),
        (
            "pattern_errors",
            FunctionLike,
            One(super::pattern_errors_logic),
        ),
        (
            "pattern_fallback",
            FunctionLike,
            One(super::pattern_fallback_logic),
        ),
        (
            "abort_with_guard",
            FunctionLike,
            One(super::abort_with_guard_logic),
        ),
        (
            "panic_with_guard",
            FunctionLike,
            One(super::panic_with_guard_logic),
        ),
        ("from_thread", FunctionLike, One(super::from_thread_logic)),
        (
            "abort_in_drop",
            FunctionLike,
            One(super::abort_in_drop_logic),
        ),
        ("items_errors", FunctionLike, One(super::items_errors_logic)),
        ("ItemsDerive", Derive, One(super::items_derive_logic)),
        (
            "items_attribute",
            Attribute,
            Two(super::items_attribute_logic),
        ),
        (
            "undeclared_returns",
            FunctionLike,
            One(super::undeclared_returns_logic),
        ),
        (
            "undeclared_stops",
            FunctionLike,
            One(super::undeclared_stops_logic),
        ),
        (
            "undeclared_println",
            FunctionLike,
            One(super::undeclared_println_logic),
        ),
        ("warn_type", FunctionLike, One(super::warn_type_logic)),
        (
            "errors_then_panic",
            FunctionLike,
            One(super::errors_then_panic_logic),
        ),
        ("panic_keep", Attribute, Two(super::panic_keep_logic)),
        (
            "grouped_compile_errors",
            FunctionLike,
            One(super::grouped_compile_errors_logic),
        ),
        (
            "payload_drop_panics",
            FunctionLike,
            One(super::payload_drop_panics_logic),
        ),
        (
            "undeclared_start",
            FunctionLike,
            One(super::undeclared_start_logic),
        ),
        (
            "UndeclaredDerive",
            Derive,
            One(super::undeclared_derive_logic),
        ),
        (
            "CallSiteWithInput",
            Derive,
            One(super::call_site_with_input_logic),
        ),
        (
            "UndeclaredDeriveError",
            Derive,
            One(super::undeclared_derive_error_logic),
        ),
        ("cell_items", FunctionLike, One(super::cell_items_logic)),
        (
            "cell_expression",
            FunctionLike,
            One(super::cell_expression_logic),
        ),
        ("cell_type", FunctionLike, One(super::cell_type_logic)),
        ("cell_pattern", FunctionLike, One(super::cell_pattern_logic)),
        (
            "cell_undeclared",
            FunctionLike,
            One(super::cell_undeclared_logic),
        ),
        ("CellItems", Derive, One(super::cell_items_derive_logic)),
        (
            "CellUndeclared",
            Derive,
            One(super::cell_undeclared_derive_logic),
        ),
        (
            "cell_items_attribute",
            Attribute,
            Two(super::cell_items_attribute_logic),
        ),
        (
            "cell_undeclared_attribute",
            Attribute,
            Two(super::cell_undeclared_attribute_logic),
        ),
    ]
}

/// The macros that only run inside the compiler, and why.
const INSIDE_COMPILER_ONLY: &[(&str, Kind, &str)] = &[
    (
        "call_site_from_thread",
        Kind::FunctionLike,
        "about the compiler's panic hook and bridge on a thread the macro spawned",
    ),
    (
        "loud_abort",
        Kind::FunctionLike,
        "not under #[ravelin]: it is about the compiler's panic hook",
    ),
    (
        "outside",
        Kind::FunctionLike,
        "not under #[ravelin]: it calls the runtime outside any run",
    ),
    (
        "other_copy",
        Kind::FunctionLike,
        "a second copy of the runtime, which only the compiler's run links",
    ),
    (
        "warn_def_site",
        Kind::FunctionLike,
        "Span::def_site, which only the compiler has",
    ),
    (
        "hack_errors",
        Kind::FunctionLike,
        "proc_macro_hack: the position comes from entry_point's flag",
    ),
    (
        "hack_value",
        Kind::FunctionLike,
        "proc_macro_hack: the position comes from entry_point's flag",
    ),
    (
        "deprecated",
        Kind::Attribute,
        "not under #[ravelin]: an attribute that keeps its item",
    ),
    (
        "panics",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)], which takes the compiler's tokens",
    ),
    (
        "nested",
        Kind::FunctionLike,
        "helpers under #[ravelin(allow_not_macro)], which take the compiler's tokens",
    ),
    (
        "helper_position",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "HelperDerive",
        Kind::Derive,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "helper_attribute",
        Kind::Attribute,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "helper_warning",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "helper_panic",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "caught_helper_panic",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "helper_abort_in_drop",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
    (
        "helper_abort_if_errors_in_drop",
        Kind::FunctionLike,
        "a helper under #[ravelin(allow_not_macro)]",
    ),
];

#[cfg(test)]
mod handover {
    use super::*;

    fn names(source: &str) -> Vec<(String, Kind, Vec<String>, (Position, Position))> {
        let table = macros();
        let kind_of = |name: &str| {
            table
                .iter()
                .find(|(known, _, _)| *known == name)
                .map(|(_, kind, _)| *kind)
        };
        hand_over(source, &kind_of)
            .into_iter()
            .map(|i| {
                let inputs = i.inputs.iter().map(ToString::to_string).collect();
                (i.name, i.kind, inputs, i.call_site)
            })
            .collect()
    }

    #[test]
    fn each_kind_gets_what_rustc_passes() {
        let cases: &[(&str, Kind, &[&str], (Position, Position))] = &[
            (
                "each_error!(a b);",
                Kind::FunctionLike,
                &["a b"],
                ((1, 1), (1, 17)),
            ),
            (
                "x::y::each_error![a];",
                Kind::FunctionLike,
                &["a"],
                ((1, 1), (1, 21)),
            ),
            (
                "fn f() {\n    let v = expr_errors! { a };\n}",
                Kind::FunctionLike,
                &["a"],
                ((2, 13), (2, 31)),
            ),
            (
                "#[derive(Debug, Named)]\n#[other]\nstruct S { a: u8 }\nfn g() {}",
                Kind::Derive,
                &["# [other] struct S { a : u8 }"],
                ((1, 17), (1, 22)),
            ),
            (
                "#[keep(x)] const C: u8 = { 1 }; fn h() {}",
                Kind::Attribute,
                &["x", "const C : u8 = { 1 } ;"],
                ((1, 1), (1, 11)),
            ),
            (
                "#[keep] struct T(u8); fn h() {}",
                Kind::Attribute,
                &["", "struct T (u8) ;"],
                ((1, 1), (1, 8)),
            ),
            (
                "#[cfg_attr(all(), keep(y))] fn k() {}",
                Kind::Attribute,
                &["y", "fn k () { }"],
                ((1, 19), (1, 26)),
            ),
            (
                "#[cfg_attr(all(), derive(Named))] struct U;",
                Kind::Derive,
                &["struct U ;"],
                ((1, 26), (1, 31)),
            ),
            (
                "#[doc = expr_errors!(z)] struct V;",
                Kind::FunctionLike,
                &["z"],
                ((1, 9), (1, 24)),
            ),
        ];
        for (source, kind, inputs, call_site) in cases {
            let found = names(source);
            assert_eq!(found.len(), 1, "{}: {:?}", source, found);
            let (_, found_kind, found_inputs, found_site) = &found[0];
            assert_eq!(found_kind, kind, "{}", source);
            assert_eq!(found_inputs, inputs, "{}", source);
            assert_eq!(found_site, call_site, "{}", source);
        }
    }

    #[test]
    fn unknown_macros_and_inner_attributes_are_left_alone() {
        assert!(names("#![keep] println!(x); #[derive(Debug)] struct S;").is_empty());
    }
}
