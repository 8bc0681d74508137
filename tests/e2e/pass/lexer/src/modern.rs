//! Token input that rustc 1.63 does not lex as later compilers do: operators
//! of more than one character, which it spans whole for each of their
//! characters. Only built with the `modern` feature.

use e2e_inspect::inspect_tokens;

inspect_tokens! { modern
    a::b ::std -> => <- ..= ... .. && || |x| == != <= >= << >> <<= >>= += -= *= /= %= ^= &= |=
    =>> ::< <-> &&& ||| !=! ==> ..=.. ...= <<<= >>>= ->> <=> ::: ;:: #::
    1..2 1...2 1..=2 ..5 x..y 1.. (1..) 1.0..2.0 'a::b &&'a ||'a
    a::/* c */b a:/* c */:b -// c
    > +=/// doc
    x
}
