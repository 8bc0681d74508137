#![doc = include_str!("README.md")]
#![warn(missing_docs)]
#![warn(clippy::pedantic)]
// The pedantic lints left alone, each for its reason:
// messages keep positional `format!` arguments, one style for variables and
// expressions alike;
#![allow(clippy::uninlined_format_args)]
// the only casts to `u32` are of handles below `u32::MAX`; bytes widen to
// `u32` with `as`, where `From` would add code to an unoptimised build for a
// panic message;
#![allow(clippy::cast_possible_truncation, clippy::cast_lossless)]
// at the C boundary each pointer cast names the C type it produces;
#![allow(clippy::ptr_as_ptr, clippy::borrow_as_ptr)]
// a `match` that binds or leaves the loop stands in for `let else`, which
// Rust 1.63 lacks;
#![allow(clippy::single_match_else)]
// `build` states each fault of the core's output with `panic!`, as its match
// arms must;
#![allow(clippy::manual_assert)]
// where the core's text is not UTF-8 does not help the panic that says so;
#![allow(clippy::match_wild_err_arm)]

// This crate only carries token trees between rustc and the C++ core, which
// makes every decision; `abi.rs` and `abi.h` are the two halves of the C ABI.

extern crate proc_macro;

mod abi;
#[cfg(test)]
mod core_tests;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::any::Any;
use std::fmt::Write;
use std::os::raw::{c_char, c_void};
use std::panic::{self, AssertUnwindSafe};
use std::str::{self, FromStr};
use std::{ptr, slice};

/// Runs the body of a procedural macro's entry function inside
/// `ravelin2::entry_point`.
///
/// # Example
///
/// In a procedural macro crate whose `Cargo.toml` has `ravelin = "0.1"` and
/// `ravelin2 = "0.1"` under `[dependencies]`:
///
/// <!-- fixture: count -->
/// ```rust,ignore
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// /// `count!(...)`: how many token trees it was given.
/// #[ravelin]
/// #[proc_macro]
/// pub fn count(input: TokenStream) -> TokenStream {
///     let trees = input.into_iter().count();
///     trees.to_string().parse().unwrap()
/// }
/// ```
///
/// becomes
///
/// <!-- fixture: count-expanded -->
/// ```rust,ignore
/// use proc_macro::TokenStream;
///
/// /// `count!(...)`: how many token trees it was given.
/// #[proc_macro]
/// pub fn count(input: TokenStream) -> TokenStream {
///     ::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| {
///         let trees = input.into_iter().count();
///         trees.to_string().parse().unwrap()
///     }), false)
/// }
/// ```
///
/// The function's attributes, doc comments and signature come back as written,
/// with their own spans, and so does the body inside the closure. The new
/// braces, the call and the closure carry the span of the `#[ravelin]`
/// attribute. The closure is the body as written, so `return` and the
/// function's parameters work in it as they did.
///
/// # Where it goes
///
/// On a function marked `#[proc_macro]`, `#[proc_macro_derive]` or
/// `#[proc_macro_attribute]`, written before or after that attribute. There the
/// closure is always wrapped in [`AssertUnwindSafe`], and the second argument is
/// `false` unless the function is also a `proc_macro_hack` macro.
///
/// On any other function only with a setting that allows it, such as a helper
/// that your macros call. Only the first identifier of each attribute on the item
/// counts: `#[proc_macro]` and `#[proc_macro_hack::proc_macro_hack]` mark the
/// function, `#[doc(alias = "proc_macro")]` and `#[self::proc_macro]` do not.
///
/// # Settings
///
/// Written `#[ravelin(setting, ...)]`: identifiers separated by commas, with at
/// most one trailing comma. A setting may be repeated; the order does not matter.
///
/// - `allow_not_macro`: accept a function that is not marked as a procedural
///   macro. Its closure is not wrapped in `AssertUnwindSafe` unless
///   `assert_unwind_safe` is given too, and the second argument is `false`.
///
///   ```rust,no_run
///   # extern crate proc_macro;
///   use proc_macro::TokenStream;
///   use ravelin::ravelin;
///
///   #[ravelin(allow_not_macro)]
///   fn expand_count(input: TokenStream) -> TokenStream {
///       input.into_iter().count().to_string().parse().unwrap()
///   }
///   ```
///
/// - `assert_unwind_safe`: wrap the closure in [`AssertUnwindSafe`] on a
///   function that is not a procedural macro too, as in
///   `::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| { ... }), false)`,
///   as a procedural macro always gets. `entry_point` asks no `UnwindSafe`
///   bound, so the setting never changes whether code compiles: a body that
///   captures a `&mut` parameter compiles with it and without it. It only
///   writes the wrapper, which says at the call that unwinding out of the body
///   is harmless. On its own it does not allow such a function: write
///   `#[ravelin(allow_not_macro, assert_unwind_safe)]`.
///
///   ```rust,no_run
///   # extern crate proc_macro;
///   use proc_macro::TokenStream;
///   use ravelin::ravelin;
///
///   #[ravelin(allow_not_macro, assert_unwind_safe)]
///   fn expand_into(input: TokenStream, seen: &mut Vec<String>) -> TokenStream {
///       seen.push(input.to_string());
///       input
///   }
///   ```
///
/// - `proc_macro_hack`: pass `true` as the second argument, for a function that
///   the `proc-macro-hack` crate exports as an expression macro. It implies
///   `allow_not_macro`. A `#[proc_macro_hack]` attribute on the function does
///   the same; `assert_unwind_safe` still decides the wrapping.
///
///   ```rust,no_run
///   # extern crate proc_macro;
///   use proc_macro::TokenStream;
///   use ravelin::ravelin;
///
///   #[ravelin(proc_macro_hack)]
///   fn add_one(input: TokenStream) -> TokenStream {
///       format!("1 + {}", input).parse().unwrap()
///   }
///   ```
///
/// ## A helper returns `TokenStream`
///
/// The body becomes a closure that `entry_point` calls, and `entry_point`
/// returns what the closure returns, a `TokenStream`. A function under
/// `allow_not_macro` or `proc_macro_hack` must therefore return `TokenStream`
/// too. Any other return type is a type error in the generated code:
///
/// <!-- fixture: helper-returns-usize -->
/// ```rust,compile_fail,E0308
/// # extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// #[ravelin(allow_not_macro)]
/// fn count(input: TokenStream) -> usize {
///     input.into_iter().count()
/// }
/// ```
///
/// <!-- rustc output of helper-returns-usize on stable nightly -->
/// ```text
/// error[E0308]: mismatched types
///  --> src/lib.rs:6:5
///   |
/// 6 |     input.into_iter().count()
///   |     ^^^^^^^^^^^^^^^^^^^^^^^^^ expected `TokenStream`, found `usize`
///
/// error[E0308]: mismatched types
///  --> src/lib.rs:4:1
///   |
/// 4 | #[ravelin(allow_not_macro)]
///   | ^^^^^^^^^^^^^^^^^^^^^^^^^^^ expected `usize`, found `TokenStream`
/// 5 | fn count(input: TokenStream) -> usize {
///   |                                 ----- expected `usize` because of return type
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
///
/// For more information about this error, try `rustc --explain E0308`.
/// ```
///
/// <details><summary>What Rust 1.63 prints</summary>
///
/// <!-- rustc output of helper-returns-usize on msrv -->
/// ```text
/// error[E0308]: mismatched types
///  --> src/lib.rs:6:5
///   |
/// 6 |     input.into_iter().count()
///   |     ^^^^^^^^^^^^^^^^^^^^^^^^^ expected struct `proc_macro::TokenStream`, found `usize`
///
/// error[E0308]: mismatched types
///  --> src/lib.rs:4:1
///   |
/// 4 | #[ravelin(allow_not_macro)]
///   | ^^^^^^^^^^^^^^^^^^^^^^^^^^^ expected `usize`, found struct `proc_macro::TokenStream`
/// 5 | fn count(input: TokenStream) -> usize {
///   |                                 ----- expected `usize` because of return type
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
///
/// For more information about this error, try `rustc --explain E0308`.
/// ```
///
/// </details>
///
/// Keep such a function's logic in a plain function without the attribute, and
/// put `#[ravelin]` on the functions that produce the macro's output.
///
/// # Errors
///
/// A misused attribute returns the item exactly as it received it and adds one
/// `compile_error!`, so rustc reports that one error and the rest of the crate
/// still sees the item. An error in the settings points at the offending tokens;
/// an error about the item points at the whole attribute. Below, each message as
/// rustc prints it for the `src/lib.rs` shown. The item is checked first, then
/// the settings, then whether the function may carry the attribute, and the first
/// error found is the one reported.
///
/// A setting that is not one of the three (they are case-sensitive, and a raw
/// identifier such as `r#allow_not_macro` is not one of them):
///
/// <!-- fixture: unknown-setting -->
/// ```rust,compile_fail
/// # extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// #[ravelin(alow_not_macro)]
/// fn helper(input: TokenStream) -> TokenStream {
///     input
/// }
/// ```
///
/// <!-- rustc output of unknown-setting on stable nightly msrv -->
/// ```text
/// error: unknown setting `alow_not_macro`, expected one of `assert_unwind_safe`, `allow_not_macro`, `proc_macro_hack`
///  --> src/lib.rs:4:11
///   |
/// 4 | #[ravelin(alow_not_macro)]
///   |           ^^^^^^^^^^^^^^
/// ```
///
/// Something other than an identifier where a setting belongs (a literal, a
/// group, a lifetime, a second comma):
///
/// <!-- fixture: not-an-identifier -->
/// ```rust,compile_fail
/// # extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// #[ravelin("allow_not_macro")]
/// fn helper(input: TokenStream) -> TokenStream {
///     input
/// }
/// ```
///
/// <!-- rustc output of not-an-identifier on stable nightly msrv -->
/// ```text
/// error: expected identifier
///  --> src/lib.rs:4:11
///   |
/// 4 | #[ravelin("allow_not_macro")]
///   |           ^^^^^^^^^^^^^^^^^
/// ```
///
/// Anything but a comma after a setting (a value, arguments, a second setting):
///
/// <!-- fixture: expected-comma -->
/// ```rust,compile_fail
/// # extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// #[ravelin(allow_not_macro = true)]
/// fn helper(input: TokenStream) -> TokenStream {
///     input
/// }
/// ```
///
/// <!-- rustc output of expected-comma on stable nightly msrv -->
/// ```text
/// error: expected `,`
///  --> src/lib.rs:4:27
///   |
/// 4 | #[ravelin(allow_not_macro = true)]
///   |                           ^
/// ```
///
/// An item without a body, such as a unit or tuple struct, a constant, or a
/// function declared in a trait or an extern block, is reported at the whole
/// attribute:
///
/// <!-- fixture: unit-struct -->
/// ```rust,compile_fail
/// use ravelin::ravelin;
///
/// #[ravelin]
/// struct Marker;
/// ```
///
/// <!-- rustc output of unit-struct on stable nightly msrv -->
/// ```text
/// error: `#[ravelin]` can be applied only to functions
///  --> src/lib.rs:3:1
///   |
/// 3 | #[ravelin]
///   | ^^^^^^^^^^
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
/// ```
///
/// A function that is not marked as a procedural macro and not allowed by a
/// setting is reported at the whole attribute too, and so is a struct with named
/// fields, whose braces pass for a body:
///
/// <!-- fixture: not-a-macro -->
/// ```rust,compile_fail
/// # extern crate proc_macro;
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// #[ravelin]
/// fn helper(input: TokenStream) -> TokenStream {
///     input
/// }
/// ```
///
/// <!-- rustc output of not-a-macro on stable nightly -->
/// ```text
/// error: #[ravelin] attribute can be used only with procedural macros
///
///          = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
///
///  --> src/lib.rs:4:1
///   |
/// 4 | #[ravelin]
///   | ^^^^^^^^^^
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
/// ```
///
/// <details><summary>What Rust 1.63 prints</summary>
///
/// <!-- rustc output of not-a-macro on msrv -->
/// ```text
/// error: #[ravelin] attribute can be used only with procedural macros
///
///          = hint: if you are really sure that #[ravelin] should be applied to this exact function, use #[ravelin(allow_not_macro)]
///  --> src/lib.rs:4:1
///   |
/// 4 | #[ravelin]
///   | ^^^^^^^^^^
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
/// ```
///
/// </details>
///
/// The hint is part of the message, so rustc indents it under the first line.
///
/// One more message, "expected `[`", is for an attribute that is not `#`
/// followed by brackets. rustc parses the item's attributes before it calls
/// `#[ravelin]`, so it never arrives there.
///
/// # A missing `ravelin2`
///
/// The generated call names the runtime by the path `::ravelin2::entry_point`.
/// A crate that does not depend on `ravelin2`, or depends on it under another
/// name, gets one error at each `#[ravelin]`:
///
/// <!-- fixture: missing-runtime -->
/// ```rust,ignore,without-runtime
/// use proc_macro::TokenStream;
/// use ravelin::ravelin;
///
/// #[ravelin]
/// #[proc_macro]
/// pub fn first(input: TokenStream) -> TokenStream {
///     input
/// }
///
/// #[ravelin]
/// #[proc_macro_derive(Second)]
/// pub fn second(_input: TokenStream) -> TokenStream {
///     TokenStream::new()
/// }
/// ```
///
/// <!-- rustc output of missing-runtime on stable nightly -->
/// ```text
/// error[E0433]: cannot find `ravelin2` in the crate root
///  --> src/lib.rs:4:1
///   |
/// 4 | #[ravelin]
///   | ^^^^^^^^^^ could not find `ravelin2` in the list of imported crates
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
///
/// error[E0433]: cannot find `ravelin2` in the crate root
///   --> src/lib.rs:10:1
///    |
/// 10 | #[ravelin]
///    | ^^^^^^^^^^ could not find `ravelin2` in the list of imported crates
///    |
///    = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
///
/// For more information about this error, try `rustc --explain E0433`.
/// ```
///
/// <details><summary>What Rust 1.63 prints</summary>
///
/// <!-- rustc output of missing-runtime on msrv -->
/// ```text
/// error[E0433]: failed to resolve: could not find `ravelin2` in the list of imported crates
///  --> src/lib.rs:4:1
///   |
/// 4 | #[ravelin]
///   | ^^^^^^^^^^ could not find `ravelin2` in the list of imported crates
///   |
///   = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
///
/// error[E0433]: failed to resolve: could not find `ravelin2` in the list of imported crates
///   --> src/lib.rs:10:1
///    |
/// 10 | #[ravelin]
///    | ^^^^^^^^^^ could not find `ravelin2` in the list of imported crates
///    |
///    = note: this error originates in the attribute macro `ravelin` (in Nightly builds, run with -Z macro-backtrace for more info)
///
/// For more information about this error, try `rustc --explain E0433`.
/// ```
///
/// </details>
///
/// The fix is the dependency, under its own name, beside `ravelin`:
///
/// ```toml
/// [dependencies]
/// ravelin = "0.1"
/// ravelin2 = "0.1"
/// ```
///
/// # Building
///
/// The attribute's logic is C++17, compiled by this crate's build script: the
/// crate needs Rust 1.63 or newer and a C++17 compiler, found as `c++`, `g++` or
/// `clang++`, or named in `CXX`, with `CXXFLAGS`, `AR` and `CXXSTDLIB` read as
/// well. The crate documentation lists the details and what to set when
/// cross-compiling.
///
/// [`AssertUnwindSafe`]: std::panic::AssertUnwindSafe
#[proc_macro_attribute]
pub fn ravelin(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(args, item)
}

const MESSAGE_CAPACITY: usize = 1024;

fn expand(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut context = Context {
        call_site: Span::call_site(),
        slots: Vec::new(),
        batches: Vec::new(),
        output: None,
        failure: None,
    };
    let args = context.register(None, &mut args.into_iter(), usize::MAX);
    let args = context.batches[args].list(usize::MAX);
    let item = context.register(None, &mut item.into_iter(), usize::MAX);
    let item = context.batches[item].list(usize::MAX);
    let host = abi::Host {
        context: &mut context as *mut Context as *mut c_void,
        group_contents,
        emit,
    };
    let mut message = [0u8; MESSAGE_CAPACITY];
    // The context is reached only through `host.context` until this returns.
    let status = unsafe {
        abi::ravelin_expand(
            &host,
            args.trees,
            args.len,
            item.trees,
            item.len,
            message.as_mut_ptr() as *mut c_char,
            message.len(),
        )
    };
    if status != abi::STATUS_OK {
        let core = core_message(&message);
        let (colon, host) = match &context.failure {
            Some(payload) => (": ", panic_text(&**payload)),
            None => ("", ""),
        };
        if core.is_empty() {
            panic!(
                "ravelin: internal error: the core failed with status {}{}{}",
                status, colon, host
            );
        }
        panic!("ravelin: internal error: {}{}{}", core, colon, host);
    }
    match context.output {
        Some(output) => output,
        None => panic!("ravelin: internal error: the core returned without an output"),
    }
}

/// Everything one invocation hands to the core, alive until it returns.
///
/// Few types and no generic helpers: this crate is built unoptimised, as
/// cargo builds procedural macros, and each instantiation costs build time.
struct Context {
    /// Asked of rustc once: each `Span::call_site()` is a look-up through
    /// the bridge.
    call_site: Span,
    /// Every tree that crossed; tree `handle` is at `handle - 1`.
    slots: Vec<Slot>,
    /// The records given to the core. Only this vector grows after a batch
    /// is handed over, so the records and their texts never move.
    batches: Vec<Batch>,
    output: Option<TokenStream>,
    /// The payload of a panic inside a callback, for the final panic message.
    failure: Option<Box<dyn Any + Send>>,
}

struct Slot {
    /// `None` once the tree went back into the output.
    tree: Option<TokenTree>,
    span: Span,
    /// While the output is built: how many of its nodes still give this tree
    /// back. The last one takes it; any before get copies.
    uses: u32,
    /// For a group whose first trees already crossed, the batch that holds
    /// them.
    contents: Option<usize>,
    /// The trees of that group after the batch, when it is not the whole
    /// group: rustc converts a stream's whole top level at once, so a longer
    /// prefix is read on from here rather than converted again.
    rest: Option<proc_macro::token_stream::IntoIter>,
}

/// Trees that crossed together: the top level of a stream, or the first
/// trees of a group.
struct Batch {
    records: Vec<abi::Tree>,
    /// The texts of the idents and literals among the records, one after
    /// another.
    text: String,
    /// Whether the records hold every tree of their stream.
    whole: bool,
}

impl Batch {
    /// The first `limit` records at most.
    fn list(&self, limit: usize) -> abi::TreeList {
        let len = if limit < self.records.len() {
            limit
        } else {
            self.records.len()
        };
        abi::TreeList {
            trees: if len == 0 {
                ptr::null()
            } else {
                self.records.as_ptr()
            },
            len,
        }
    }
}

impl Context {
    /// Registers, as one batch, the records of `first` (a batch of the same
    /// stream) followed by the next trees of `trees`, `limit` records at most;
    /// returns its index.
    fn register(
        &mut self,
        first: Option<usize>,
        trees: &mut proc_macro::token_stream::IntoIter,
        limit: usize,
    ) -> usize {
        let mut batch = Batch {
            records: Vec::new(),
            text: String::new(),
            whole: false,
        };
        // Their texts stay in the earlier batch, which never moves.
        if let Some(first) = first {
            let records = &self.batches[first].records;
            batch.records.reserve(records.len());
            let mut index = 0;
            while index < records.len() {
                let record = &records[index];
                batch.records.push(abi::Tree {
                    handle: record.handle,
                    kind: record.kind,
                    delimiter: record.delimiter,
                    spacing: record.spacing,
                    reserved: record.reserved,
                    punct_char: record.punct_char,
                    text: record.text,
                    text_len: record.text_len,
                });
                index += 1;
            }
        }
        let reused = batch.records.len();
        let (count, _) = trees.size_hint();
        let count = if count < limit - reused {
            count
        } else {
            limit - reused
        };
        self.slots.reserve(count);
        batch.records.reserve(count);
        loop {
            if batch.records.len() == limit {
                break;
            }
            let tree = match trees.next() {
                Some(tree) => tree,
                None => {
                    batch.whole = true;
                    break;
                }
            };
            #[cfg(feature = "fault-injection")]
            fault_injection::panic_if_asked(&tree);
            let record = self.record(tree, &mut batch.text);
            batch.records.push(record);
        }
        // The text is complete: point the new records into it, in order.
        let base = batch.text.as_ptr() as *const c_char;
        let mut offset = 0;
        let mut index = reused;
        while index < batch.records.len() {
            let record = &mut batch.records[index];
            if record.text_len > 0 {
                record.text = base.wrapping_add(offset);
                offset += record.text_len;
            }
            index += 1;
        }
        self.batches.push(batch);
        self.batches.len() - 1
    }

    /// The record of `tree`, whose text goes at the end of `text`; the text
    /// pointer is set once the batch is complete.
    fn record(&mut self, tree: TokenTree, text: &mut String) -> abi::Tree {
        if self.slots.len() >= u32::MAX as usize {
            panic!("more token trees than a handle can name");
        }
        let start = text.len();
        let mut record = abi::Tree {
            handle: self.slots.len() as u32 + 1,
            kind: 0,
            delimiter: 0,
            spacing: 0,
            reserved: 0,
            punct_char: 0,
            text: ptr::null(),
            text_len: 0,
        };
        match &tree {
            TokenTree::Group(group) => {
                record.kind = abi::KIND_GROUP;
                record.delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => abi::DELIMITER_PARENTHESIS,
                    Delimiter::Brace => abi::DELIMITER_BRACE,
                    Delimiter::Bracket => abi::DELIMITER_BRACKET,
                    Delimiter::None => abi::DELIMITER_NONE,
                };
            }
            TokenTree::Ident(ident) => {
                record.kind = abi::KIND_IDENT;
                // `r#name` for a raw identifier.
                let _ = write!(text, "{}", ident);
            }
            TokenTree::Punct(punct) => {
                record.kind = abi::KIND_PUNCT;
                record.punct_char = punct.as_char() as u32;
                record.spacing = match punct.spacing() {
                    Spacing::Alone => abi::SPACING_ALONE,
                    Spacing::Joint => abi::SPACING_JOINT,
                };
            }
            TokenTree::Literal(literal) => {
                record.kind = abi::KIND_LITERAL;
                let _ = write!(text, "{}", literal);
            }
        }
        record.text_len = text.len() - start;
        self.slots.push(Slot {
            span: tree.span(),
            tree: Some(tree),
            uses: 0,
            contents: None,
            rest: None,
        });
        record
    }

    /// Where the tree `handle` is in `slots`.
    fn index(&self, handle: u32) -> usize {
        let index = (handle as usize).wrapping_sub(1);
        if index >= self.slots.len() {
            fault("no received tree has handle", handle);
        }
        index
    }

    fn span(&self, handle: u32) -> Span {
        if handle == 0 {
            self.call_site
        } else {
            self.slots[self.index(handle)].span
        }
    }

    /// At most `limit` of the group's first trees. Only those are walked, so
    /// a look at the start of a long body costs no more than a short one.
    fn contents(&mut self, handle: u32, limit: usize) -> abi::TreeList {
        let slot = self.index(handle);
        let first = self.slots[slot].contents;
        if let Some(batch) = first {
            let batch = &self.batches[batch];
            if batch.whole || limit <= batch.records.len() {
                return batch.list(limit);
            }
        }
        let mut trees = match self.slots[slot].rest.take() {
            Some(rest) => rest,
            None => match &self.slots[slot].tree {
                Some(TokenTree::Group(group)) => group.stream().into_iter(),
                _ => fault("not a group: tree", handle),
            },
        };
        let batch = self.register(first, &mut trees, limit);
        self.slots[slot].contents = Some(batch);
        if !self.batches[batch].whole {
            self.slots[slot].rest = Some(trees);
        }
        self.batches[batch].list(limit)
    }

    /// The stream the core's pre-order nodes describe, built from the last
    /// node back: each tree goes on a stack, and a created group takes its
    /// children off the top. Received trees go back by move: a copy of a group
    /// would cost rustc a copy of its stream, and the original a release.
    fn build(&mut self, nodes: &[abi::Node]) -> TokenStream {
        let mut index = 0;
        while index < nodes.len() {
            if nodes[index].origin != 0 {
                let slot = self.index(nodes[index].origin);
                self.slots[slot].uses += 1;
            }
            index += 1;
        }
        // The trees built so far, the first one on top.
        let mut built: Vec<TokenTree> = Vec::with_capacity(nodes.len());
        while index > 0 {
            index -= 1;
            let node = &nodes[index];
            let tree = if node.origin != 0 {
                self.received(node)
            } else if node.kind == abi::KIND_GROUP {
                let children = pop(&mut built, node.children as usize);
                let mut group = Group::new(delimiter(node.delimiter), children);
                group.set_span(self.span(node.span));
                TokenTree::Group(group)
            } else {
                self.created(node)
            };
            built.push(tree);
        }
        let count = built.len();
        pop(&mut built, count)
    }

    fn received(&mut self, node: &abi::Node) -> TokenTree {
        let index = self.index(node.origin);
        let slot = &mut self.slots[index];
        slot.uses -= 1;
        let taken = if slot.uses == 0 {
            slot.tree.take()
        } else {
            None
        };
        let mut tree = match taken {
            Some(tree) => tree,
            None => match &slot.tree {
                Some(tree) => tree.clone(),
                None => fault("given back twice: tree", node.origin),
            },
        };
        if node.span != node.origin {
            tree.set_span(self.span(node.span));
        }
        tree
    }

    fn created(&self, node: &abi::Node) -> TokenTree {
        let span = self.span(node.span);
        match node.kind {
            abi::KIND_IDENT => {
                let text = node_text(node);
                let ident = match raw_name(text) {
                    Some(name) => Ident::new_raw(name, span),
                    None => Ident::new(text, span),
                };
                TokenTree::Ident(ident)
            }
            abi::KIND_PUNCT => {
                let ch = match char::from_u32(node.punct_char) {
                    Some(ch) => ch,
                    None => fault("not a character: punct", node.punct_char),
                };
                let spacing = match node.spacing {
                    abi::SPACING_ALONE => Spacing::Alone,
                    abi::SPACING_JOINT => Spacing::Joint,
                    other => fault("unknown spacing", other as u32),
                };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            abi::KIND_LITERAL => {
                let text = node_text(node);
                // The core gives the exact source form; nothing is escaped here.
                let mut literal = match Literal::from_str(text) {
                    Ok(literal) => literal,
                    Err(_) => panic!("{:?} is not a literal", text),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            other => fault("unknown tree kind", other as u32),
        }
    }
}

/// The stream of the top `count` trees of `built`, top first.
fn pop(built: &mut Vec<TokenTree>, count: usize) -> TokenStream {
    // A group that claims more children than there are nodes after it.
    if count > built.len() {
        panic!("the output ends inside a group");
    }
    let start = built.len() - count;
    built.drain(start..).rev().collect()
}

fn delimiter(code: u8) -> Delimiter {
    match code {
        abi::DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
        abi::DELIMITER_BRACE => Delimiter::Brace,
        abi::DELIMITER_BRACKET => Delimiter::Bracket,
        abi::DELIMITER_NONE => Delimiter::None,
        other => fault("unknown delimiter", other as u32),
    }
}

/// A fault of the core's output or of a handle: the panic that says which.
/// One function for all of them, as each `panic!` with arguments adds code.
#[cold]
fn fault(what: &str, value: u32) -> ! {
    panic!("{} {}", what, value)
}

/// The name of a raw identifier's display text, `r#name`.
fn raw_name(text: &str) -> Option<&str> {
    let bytes = text.as_bytes();
    if bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#' {
        Some(text.split_at(2).1)
    } else {
        None
    }
}

fn node_text(node: &abi::Node) -> &str {
    if node.text.is_null() {
        return "";
    }
    // The core keeps the text alive for the duration of `emit`.
    let bytes = unsafe { slice::from_raw_parts(node.text as *const u8, node.text_len) };
    match str::from_utf8(bytes) {
        Ok(text) => text,
        Err(_) => panic!("a created token's text is not UTF-8"),
    }
}

/// A callback from the core.
enum Call {
    Contents {
        group: u32,
        limit: usize,
        contents: *mut abi::TreeList,
    },
    Emit {
        nodes: *const abi::Node,
        len: usize,
    },
}

/// Answers a callback; a panic becomes a status and a stored message, so
/// that nothing unwinds into C++. One function for both callbacks, so that
/// `catch_unwind` is instantiated once.
fn guarded(context: *mut c_void, call: &Call) -> i32 {
    // The core passes back the pointer `expand` gave it, and calls back only
    // while `expand` waits for it.
    let context = unsafe { &mut *(context as *mut Context) };
    let outcome = panic::catch_unwind(AssertUnwindSafe(|| match *call {
        Call::Contents {
            group,
            limit,
            contents,
        } => {
            let list = context.contents(group, limit);
            unsafe { *contents = list };
        }
        Call::Emit { nodes, len } => {
            let nodes: &[abi::Node] = if len == 0 {
                &[]
            } else {
                unsafe { slice::from_raw_parts(nodes, len) }
            };
            let output = context.build(nodes);
            context.output = Some(output);
        }
    }));
    match outcome {
        Ok(()) => abi::STATUS_OK,
        Err(payload) => {
            // The core stops at the failed status; the context is only read
            // for this message before it is dropped.
            context.failure = Some(payload);
            abi::STATUS_HOST_FAILED
        }
    }
}

fn panic_text(payload: &(dyn Any + Send)) -> &str {
    if let Some(message) = payload.downcast_ref::<&str>() {
        message
    } else if let Some(message) = payload.downcast_ref::<String>() {
        message
    } else {
        "a panic without a message"
    }
}

/// The core's NUL-terminated message. One cut at the capacity may end inside
/// a character, which is then left out.
fn core_message(message: &[u8]) -> &str {
    let mut end = 0;
    while end < message.len() && message[end] != 0 {
        end += 1;
    }
    let mut text = &message[..end];
    loop {
        match str::from_utf8(text) {
            Ok(text) => return text,
            Err(error) => text = &text[..error.valid_up_to()],
        }
    }
}

extern "C" fn group_contents(
    context: *mut c_void,
    group: u32,
    limit: usize,
    contents: *mut abi::TreeList,
) -> i32 {
    guarded(
        context,
        &Call::Contents {
            group,
            limit,
            contents,
        },
    )
}

extern "C" fn emit(context: *mut c_void, nodes: *const abi::Node, len: usize) -> i32 {
    guarded(context, &Call::Emit { nodes, len })
}

/// Test builds only (`--features fault-injection`, see tests/e2e/README.md):
/// a group whose first trees hold the identifier `ravelin_inject_host_panic`
/// makes the callback that reads them panic, as a bug here would.
#[cfg(feature = "fault-injection")]
mod fault_injection {
    use proc_macro::TokenTree;

    pub fn panic_if_asked(tree: &TokenTree) {
        if let TokenTree::Ident(ident) = tree {
            if ident.to_string() == "ravelin_inject_host_panic" {
                panic!("a panic injected into a host callback");
            }
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_core_message_ends_at_its_terminator_or_before_a_cut_character() {
        let cases: &[(&[u8], &str)] = &[
            (b"", ""),
            (b"\0", ""),
            (b"out of memory\0", "out of memory"),
            (b"out\0left over", "out"),
            // A full buffer without a terminator is taken whole.
            (b"no terminator", "no terminator"),
            ("`é`".as_bytes(), "`é`"),
            // A cut inside a character of two, three and four bytes.
            (&[b'a', 0xC3, 0], "a"),
            (&[b'a', 0xE2, 0x82, 0], "a"),
            (&[b'a', 0xF0, 0x9F, 0x98, 0], "a"),
            (&[b'a', 0xF0, 0x9F], "a"),
            // A whole character just before the cut stays.
            (&[0xE2, 0x82, 0xAC, 0xE2], "€"),
            // Bytes that are not UTF-8 end the message where they start.
            (&[b'a', 0xFF, b'b', 0], "a"),
        ];
        for (bytes, expected) in cases {
            assert_eq!(core_message(bytes), *expected, "{:?}", bytes);
        }
    }

    #[test]
    fn a_panic_payload_gives_its_message() {
        let cases: Vec<(Box<dyn Any + Send>, &str)> = vec![
            (Box::new("static text"), "static text"),
            (Box::new(String::from("formatted 4")), "formatted 4"),
            (Box::new(4_u32), "a panic without a message"),
        ];
        for (payload, expected) in cases {
            assert_eq!(panic_text(&*payload), expected);
        }
    }

    #[test]
    fn only_r_hash_and_a_name_is_raw() {
        let cases = [
            ("r#fn", Some("fn")),
            ("r#é", Some("é")),
            ("r#", None),
            ("r", None),
            ("fn", None),
            ("R#fn", None),
            ("", None),
        ];
        for (text, expected) in cases {
            assert_eq!(raw_name(text), expected, "{:?}", text);
        }
    }

    fn node(text: *const c_char, text_len: usize) -> abi::Node {
        abi::Node {
            origin: 0,
            span: 0,
            kind: abi::KIND_IDENT,
            delimiter: 0,
            spacing: 0,
            reserved: 0,
            punct_char: 0,
            children: 0,
            text,
            text_len,
        }
    }

    #[test]
    fn a_node_text_is_read_as_utf8() {
        let text = "r#é_1";
        assert_eq!(
            node_text(&node(text.as_ptr() as *const c_char, text.len())),
            text
        );
        assert_eq!(node_text(&node(ptr::null(), 0)), "");
    }

    #[test]
    #[should_panic(expected = "a created token's text is not UTF-8")]
    fn a_node_text_that_is_not_utf8_is_a_fault() {
        let bytes = [b'a', 0xC3];
        node_text(&node(bytes.as_ptr() as *const c_char, bytes.len()));
    }

    #[test]
    fn each_delimiter_code_names_its_delimiter() {
        let cases = [
            (abi::DELIMITER_PARENTHESIS, Delimiter::Parenthesis),
            (abi::DELIMITER_BRACE, Delimiter::Brace),
            (abi::DELIMITER_BRACKET, Delimiter::Bracket),
            (abi::DELIMITER_NONE, Delimiter::None),
        ];
        for (code, expected) in cases {
            assert_eq!(delimiter(code), expected);
        }
    }

    #[test]
    #[should_panic(expected = "unknown delimiter 4")]
    fn an_unknown_delimiter_code_is_a_fault() {
        delimiter(4);
    }
}
