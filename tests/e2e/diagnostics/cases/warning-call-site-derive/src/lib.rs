//! A derive warns at its call site, and its output holds the type's name:
//! rustc shows the warning at the derive's path, on its own line and among
//! others.

use e2e_diagnostics_macros::CallSiteWithInput;

#[derive(CallSiteWithInput)]
pub struct Alone;

#[derive(Clone, CallSiteWithInput, Copy)]
pub struct AmongOthers;

macro_rules! made {
    () => {
        #[derive(CallSiteWithInput)]
        pub struct Made;
    };
}
made!();

pub const USED: u8 = Alone::WITH_INPUT + AmongOthers::WITH_INPUT + Made::WITH_INPUT;
