//! A macro that declares no position warns at the first token of the
//! output it returns: shown where only a module's item starts so, dropped
//! where the start is ambiguous (an item of an `impl`, trait or `extern`
//! block too, a type, a block) or the output empty. One row per start.
#![allow(dead_code, unused_imports, unused_macros, unused_extern_crates, unused_unsafe)]

use e2e_diagnostics_macros::undeclared_start as m;

pub trait Tr {}
pub struct Held;
pub struct Generic<T>(T);

// Only a module's item starts so.
m!(#[derive(Clone)] struct Plain;);
m!(enum Choice {});
m!(union Both { a: u8 });
m!(trait Own {});
m!(mod inner {});
m!(use core::mem as _;);
m!(pub struct Public;);
m!(pub(crate) struct Crate;);
m!(const _: () = (););
m!(unsafe impl Send for Held {});
m!(unsafe trait Unchecked {});
m!(extern crate core as renamed;);
m!(macro_rules! local { () => {} });
m!(impl<T> Tr for Generic<T> {});
m!(impl Tr for Held {});
m!(impl Held { pub const INHERENT: u8 = 0; });
m!(#[doc = "x"] impl ::core::fmt::Debug for Plain { fn fmt(&self, _: &mut ::core::fmt::Formatter<'_>) -> ::core::fmt::Result { Ok(()) } });

// What an `impl`, trait or `extern` block holds too: left undeclared.
m!(fn named() {});
m!(pub fn public() {});
m!(const NAMED: u8 = 0;);
m!(const fn constant() {});
m!(static STATIC: u8 = 0;);
m!(type Alias = u8;);
m!(async fn later() {});
m!(unsafe fn unchecked() {});
impl Generic<u8> { m!(fn method() {}); }

// A type, a block, or nothing: left undeclared.
pub type Pointer = m!(fn(u8));
pub fn opaque() -> m!(impl Tr) { Held }
pub fn block() -> u8 { m!(unsafe { 1 }) }
pub fn empty() { m!() }
