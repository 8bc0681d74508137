use e2e_api_macros::{long_message, number, sum, sum_in_expression, Record};

#[derive(Record)]
#[record(name = "user")]
pub struct Good {
    #[record(rename = "id")]
    pub key: u8,
    pub name: String,
    #[record(skip)]
    pub cache: u8,
    #[record(legacy)]
    pub old: u8,
}

pub const GOOD: (&str, &[&str]) = (Good::RECORD, Good::FIELDS);

#[derive(Record)]
pub struct Fields<'a> {
    #[record(renam = "x")]
    pub unknown_option: u8,
    pub borrowed: &'a str,
    #[record(rename = "not a name")]
    pub bad_rename: u8,
    pub kept: u8,
}

// The fields that passed are kept: later code sees them.
pub const KEPT: &[&str] = Fields::FIELDS;

#[derive(Record)]
#[record(nam = "x")]
pub struct BadOption {
    pub a: u8,
}

#[derive(Record)]
pub enum NotAStruct {
    A,
}

pub fn sums() -> (u8, u8, u8) {
    (sum!(1 2 3), sum!(1 x 2 y), sum_in_expression!(3 z))
}

long_message!(a b c);

// The fallback keeps the type: later code sees no other error.
pub const NUMBERS: (u8, u8) = (number!(7), number!(seven));
