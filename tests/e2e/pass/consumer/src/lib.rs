//! Each macro of `e2e-macros` expands to a value that names the function
//! that ran and counts the trees it was given; the tests check those values.

#[cfg(test)]
mod tests {
    use e2e_macros::*;

    #[derive(Marker)]
    #[allow(dead_code)]
    struct Derived {
        #[marked]
        field: u8,
    }

    #[tag(TAGGED)]
    #[derive(Debug, PartialEq)]
    struct Tagged;

    #[test]
    fn proc_macro() {
        assert_eq!(plain!(a b (c d) [e]), 4usize);
        assert_eq!(plain!(), 0usize);
    }

    #[test]
    fn proc_macro_before_ravelin() {
        assert_eq!(first!(x, y), "first 3");
    }

    #[test]
    fn proc_macro_derive() {
        assert_eq!(Derived::MARKER, "Marker");
    }

    #[test]
    fn proc_macro_attribute() {
        assert_eq!(TAGGED, "tag");
        assert_eq!(Tagged, Tagged);
    }

    #[test]
    fn proc_macro_with_proc_macro_hack_attribute() {
        assert_eq!(hack_bang!(1 2), "hack_bang 2");
    }

    #[test]
    fn proc_macro_hack_attribute() {
        assert_eq!(call_hack_attr!(a), "hack_attr 1");
        assert_eq!(call_hack_path!(a b c), "hack_path 3");
        assert_eq!(call_hack_attr_allow!(), "hack_attr_allow 0");
    }

    #[test]
    fn proc_macro_hack_setting() {
        assert_eq!(call_hack_arg!(a b), "hack_arg 2");
        assert_eq!(call_hack_arg_wrapped!({ a } b), "hack_arg_wrapped 2");
        assert_eq!(call_hack_arg_allow!(a), "hack_arg_allow 1");
    }

    #[test]
    fn allow_not_macro_setting() {
        // `call_allow!` adds one tree of its own.
        assert_eq!(call_allow!(a), "allow 2");
        assert_eq!(call_allow_wrapped!(a b c d), "allow_wrapped 4");
        assert_eq!(call_allow_trailing!(a), "allow_trailing 1");
        assert_eq!(call_allow_repeated!(a b), "allow_repeated 2");
    }
}

/// Items written in forms that once broke `#[ravelin]`, called as macros.
#[cfg(test)]
mod fragments {
    use e2e_fragments::*;

    #[test]
    fn brace_group_in_return_type() {
        assert_eq!(brace_in_return_type!(a b), "brace_in_return_type 2");
    }

    #[test]
    fn brace_group_in_where_clause() {
        assert_eq!(call_brace_in_where_clause!(a), "brace_in_where_clause 1");
    }

    #[test]
    fn block_fragment_as_body() {
        assert_eq!(block_body!(a b c), "block_body 3");
    }

    #[test]
    fn meta_fragment_as_attribute() {
        assert_eq!(meta_attribute!(), "meta_attribute 0");
    }

    #[test]
    fn fragments_as_settings() {
        assert_eq!(
            call_settings!(x),
            ["setting_meta 1", "setting_expr 1", "setting_ident 1", "settings_meta 1"]
        );
    }

    #[test]
    fn inner_attributes_still_apply() {
        assert_eq!(inner_attributes!(a), "inner_attributes 1");
    }

    #[test]
    fn vis_and_type_fragments_in_signature() {
        assert_eq!(signature_fragments!(a b), "signature_fragments 2");
        assert_eq!(signature_fragments_by_hand!(a b), "signature_fragments 2");
    }

    #[test]
    fn lifetime_fragment_in_signature() {
        // The macro also checks that both helpers give the same tokens.
        assert_eq!(call_lifetime_fragments!(a b c), "lifetime_fragments 3");
    }

    #[test]
    fn item_as_token_trees() {
        assert_eq!(token_trees!(a), "token_trees 1");
        assert_eq!(token_trees_by_hand!(a), "token_trees 1");
    }

    #[test]
    fn item_fragment() {
        assert_eq!(item_inside!(a b), "item_fragment 2");
        assert_eq!(item_outside!(a b), "item_fragment 2");
        assert_eq!(item_by_hand!(a b), "item_fragment 2");
    }

    #[test]
    fn expression_fragment_keeps_its_precedence() {
        assert_eq!(expression_after_inner_attributes!(a), "4 1");
        assert_eq!(expression_in_body!(a), "4 1");
    }

    #[test]
    fn item_through_another_attribute() {
        assert_eq!(relayed!(x), "relayed 1");
        assert_eq!(relayed_rebuilt!(x y), "relayed 2");
        assert_eq!(relayed_invisible!(), "relayed 0");
        assert_eq!(relayed_by_hand!(x), "relayed 1");
    }
}
