//! Token input that rustc 1.63 does not lex as later compilers do: C string
//! literals and raw lifetimes, which it does not know, and operators of more
//! than one character, which it spans whole for each of their characters.
//! Only built with the `modern` feature.

use e2e_inspect::inspect_tokens;

inspect_tokens! { modern
    c"plain" c"" c"esc \n \r \t \\ \' \" \x7f \xFF \u{1F600} \u{E9}" c"é😀" c"a\
        b" c"x"suffix
    cr"raw\c" cr"" cr#"a"b"# cr##"a"#b"## cr"y"suf c"multi
line"
    'r#fn 'r#a &'r#b <'r#c>
    a::b ::std -> => <- ..= ... .. && || |x| == != <= >= << >> <<= >>= += -= *= /= %= ^= &= |=
    =>> ::< <-> &&& ||| !=! ==> ..=.. ...= <<<= >>>= ->> <=> ::: ;:: #::
    1..2 1...2 1..=2 ..5 x..y 1.. (1..) 1.0..2.0 'a::b &&'a ||'a
    a::/* c */b a:/* c */:b -// c
    > +=/// doc
    x
}
