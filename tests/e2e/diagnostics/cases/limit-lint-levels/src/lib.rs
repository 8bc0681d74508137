//! Under the `nightly` feature a warning is the compiler's own, not the
//! `deprecated` lint: lint levels leave it as it is.

#![deny(warnings)]

use e2e_diagnostics_macros::warn_items;

warn_items!(denied too);

#[allow(deprecated)]
mod allowed {
    e2e_diagnostics_macros::warn_items!(allowed too);
}

#[expect(deprecated)]
mod expected {
    e2e_diagnostics_macros::warn_items!(expected too);
}
