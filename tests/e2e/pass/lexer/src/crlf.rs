//! Token input with CRLF line endings, which rustc turns to line feeds
//! before lexing.

use e2e_inspect::inspect_tokens;

inspect_tokens! { crlf
    "a
b" r"c
d" r#"e
"# b"f
g" br"h
i" "j\
    k" b"l\
m" 'n' x
    /// outer doc
    //! inner doc
    /** block
     * doc */
    /*! inner
    block */ y // comment
    z /* a
    b */ w
    pq  r
    (
    ) {
    }
}
