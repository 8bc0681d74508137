//! The token input of the `lexer/agrees-with-rustc` case: each
//! `inspect_tokens!` records what rustc hands a macro, and run.py compares
//! that with what `lex_dump` makes of the file. Valid tokens only, in exact
//! forms: never reformat these files. Operators of more than one character
//! are in `modern.rs`, as rustc 1.63 gives them other spans.

#![allow(uncommon_codepoints, mixed_script_confusables, confusable_idents)]

use e2e_inspect::inspect_tokens;

// Recompiles this crate, and so records afresh, for each harness run.
const _: Option<&str> = option_env!("RAVELIN_E2E_RECORDS");

#[cfg(feature = "modern")]
mod modern;

inspect_tokens! { common
    // Strings: escapes, continuations, lines, suffixes.
    "plain" "" "esc \n \r \t \\ \0 \' \" \x00 \x7f \u{1F600} \u{10_FFFF} \u{0}"
    "a\
        b" "c\
    " "line one
line two" "é😀日本" "x"suffix "a""b" "// not a comment" "/* nor this */"
    "tab	inside" "\\" "'" "#"
    // Raw strings, with and without hashes.
    r"a\b" r"" r#"a"b"# r##"a"#b"## r###""##"### r#"multi
line"# r"x"suf r#"y"#suf r"\" r#"a"## x #"x"# ##"y"##
    // Bytes and byte strings.
    b'a' b'\x7f' b'\xFF' b'\'' b'\\' b'"' b'\0' b'\n' b"bytes\x00\xff\n\"" b"" br"raw\bytes"
    br#"a"b"# br"" b"con\
        tinued" b'x'suf b"y"suf br"z"suf
    // Characters, and lifetimes where a character could start.
    'a' '\n' '\r' '\t' '\\' '\0' '\'' '"' '\x41' '\u{E9}' '\u{10FFFF}' 'é' '😀' '日' '/' ' ' '#'
    '1' '_' 'a'suffix '\''x
    'a 'static '_ 'ab 'a,'b 'a:'b <'a> &'a &'a mut 'label: loop '\u{0}' '\u{FFFF}'
    'é '日本 '_a '__ 'a_1 'a'_b "s"_suffix r#"a"#_x b'a'_y
    // Numbers.
    0 1_000 0x1F_u8 0x1f 0o17 0b1010_0101 1u8 0xffi64 1_ 0u8 00 0_0 0e0 1E3 1f32 0x1e3
    340282366920938463463374607431768211456 1. (1.) [2.] {3.} 1.0e-3f64 1e10
    1.5E+3 1_0.0_1f64 1e_3 1.0E-3_f64 1.foo 1.e3 1.E3 1._x 1.0.x 1.2.3 x.0.1 x.0 .1 x.0.1.2
    tuple.0 tuple.0.0 1.0f32 2.5e+7 0x_1 0b_1 0o_7 1__2 1e+_3 -1 - 1 -1.5 !0 9.9
    1e3e3 1.; 1.'a' 1."s" 1.é 1.r#x .5 x.1e3 x.0u8 0x1.foo 00.5 1.0_ 1._ 0xABCDEFabcdef_u64
    // Punctuation, alone and joint.
    = < > ! ~ + - * / % ^ & | @ . , ; : # $ ?
    #! #[a] #![b] $x ?; @_ ~x ;; ,, .; :; +-*/%^&|@.,;:#$? ^! !~ &* *& -! @@ #$
    +/* block */+ +// line
    + +/// doc
    x +/** block doc */ x +//! inner
    + +() +[] +{} +"s" +1 +'c' +'a +b'x' +r#x +r"x" +x (+) ()+ [-] {*}
    *, *; a/ *b a/*c*/b a*/b/**/c
    // Doc comments, outer and inner, line and block.
    /// outer "quoted" 'single' #hash ## "# \back\slash	tab é 日本 😀
    //! inner \n \" \\
    ///
    ///no space
    //// four slashes: a plain comment
    /** block "q" #"# */
    /*! inner block 'x' */
    /**
     * multi-line
     *	with a tab
     */
    /** a /* nested */ b */
    /*! */
    /**/ /***/ /*** plain */ /* /** plain, nested */ */
    /// é del bell esc
    /// "#"## "### r#"raw"#
    /* a /* b /* c */ b */ a */
    ///!
    //!/
    /**!*/ /** a **/ /**a*/ /*!*/ /*** a **/ /* " */ /* ' */ /*/ */ /*/**/*/ /**/*/ // "
    // Identifiers.
    x _x x1 größe δ 日本語 Ünïcödé ℌ ǅ _ _0 a_b_
    r#match r#fn r#foo r#true r#async r#r
    r b c br rb_ cr _r r_ b_ c_
    // Whitespace of other kinds between tokens.
    a	b	 cdef‎g‏h i j
    // Groups across lines, and empty ones.
    ( ) [ ] { } (

    ) {
        [x]
    }
}
