#![doc = include_str!("README.md")]
#![warn(missing_docs)]
#![warn(clippy::pedantic)]
// The pedantic lints left alone, each for its reason:
// messages keep positional `format!` arguments, one style for variables and
// expressions alike;
#![allow(clippy::uninlined_format_args)]
// the only casts to `u32` are of the ABI records' sizes, a few dozen bytes;
#![allow(clippy::cast_possible_truncation)]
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
// a panic message becomes a `String` once, on the failure path;
#![allow(clippy::inefficient_to_string)]
// `abi.rs` mirrors `abi.h` field for field, `Host::host_size` included.
#![allow(clippy::struct_field_names)]

// This crate only carries token trees between rustc and the C++ core, which
// makes every decision; `abi.rs` and `abi.h` are the two halves of the C ABI.

extern crate proc_macro;

mod abi;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::any::Any;
use std::os::raw::{c_char, c_void};
use std::panic::{self, AssertUnwindSafe};
use std::{mem, ptr, slice, str};

/// Runs the body of a procedural macro's entry function inside
/// `ravelin2::entry_point`.
///
/// # Example
///
/// In a procedural macro crate whose `Cargo.toml` has `ravelin = "0.1"` and
/// `ravelin2 = "0.1"` under `[dependencies]`:
///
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
///   `::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| { ... }), false)`:
///   for a body that captures something that is not `UnwindSafe`, such as a
///   `&mut` parameter, when unwinding out of it is harmless. On its own it does
///   not allow such a function: write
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
/// ```rust,compile_fail
/// use ravelin::ravelin;
///
/// #[ravelin]
/// struct Marker;
/// ```
///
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
    let mut context = Context::default();
    let args = context.register(args);
    let item = context.register(item);
    let host = abi::Host {
        abi_version: abi::ABI_VERSION,
        host_size: mem::size_of::<abi::Host>() as u32,
        tree_size: mem::size_of::<abi::Tree>() as u32,
        tree_list_size: mem::size_of::<abi::TreeList>() as u32,
        node_size: mem::size_of::<abi::Node>() as u32,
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
        let end = message
            .iter()
            .position(|&byte| byte == 0)
            .unwrap_or(message.len());
        let mut explanation = String::from_utf8_lossy(&message[..end]).into_owned();
        if explanation.is_empty() {
            explanation = format!("the core failed with status {}", status);
        }
        if let Some(host_failure) = context.failure.take() {
            explanation = format!("{}: {}", explanation, host_failure);
        }
        panic!("ravelin: internal error: {}", explanation);
    }
    match context.output.take() {
        Some(output) => output,
        None => panic!("ravelin: internal error: the core returned without an output"),
    }
}

/// Everything one invocation hands to the core, alive until it returns.
#[derive(Default)]
struct Context {
    /// Every tree that crossed; tree `handle` is at `handle - 1`.
    trees: Vec<TokenTree>,
    /// The records given to the core. Only the outer vector grows after a
    /// batch is handed over, so the records never move.
    batches: Vec<Vec<abi::Tree>>,
    /// Texts the records point into; a `String`'s buffer stays put when the
    /// vector holding it grows.
    texts: Vec<String>,
    /// By handle - 1, the batch holding the first trees of a group whose
    /// contents already crossed, and whether that batch is the whole group;
    /// grown on demand. A vector, not a map: it costs less to compile, and
    /// handles are dense.
    contents: Vec<Option<(usize, bool)>>,
    output: Option<TokenStream>,
    /// What went wrong inside a callback, for the final panic message.
    failure: Option<String>,
}

impl Context {
    /// Adds the top-level trees of `stream` to the table, as one batch.
    fn register(&mut self, stream: impl IntoIterator<Item = TokenTree>) -> abi::TreeList {
        let mut batch = Vec::new();
        for tree in stream {
            batch.push(self.record(tree));
        }
        let list = tree_list(&batch);
        self.batches.push(batch);
        list
    }

    fn record(&mut self, tree: TokenTree) -> abi::Tree {
        let handle =
            u32::try_from(self.trees.len() + 1).expect("more token trees than a handle can name");
        let mut record = abi::Tree {
            handle,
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
                self.set_text(&mut record, ident.to_string());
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
                self.set_text(&mut record, literal.to_string());
            }
        }
        self.trees.push(tree);
        record
    }

    fn set_text(&mut self, record: &mut abi::Tree, text: String) {
        record.text = text.as_ptr() as *const c_char;
        record.text_len = text.len();
        self.texts.push(text);
    }

    fn tree(&self, handle: u32) -> &TokenTree {
        match (handle as usize)
            .checked_sub(1)
            .and_then(|index| self.trees.get(index))
        {
            Some(tree) => tree,
            None => panic!("no received tree has handle {}", handle),
        }
    }

    fn span(&self, handle: u32) -> Span {
        if handle == 0 {
            Span::call_site()
        } else {
            self.tree(handle).span()
        }
    }

    /// At most `limit` of the group's first trees. Only those are walked, so
    /// a look at the start of a long body costs no more than a short one.
    fn contents(&mut self, handle: u32, limit: usize) -> abi::TreeList {
        let index = (handle as usize).wrapping_sub(1);
        if let Some(&Some((batch, whole))) = self.contents.get(index) {
            let batch = &self.batches[batch];
            if whole || limit <= batch.len() {
                return tree_list(&batch[..limit.min(batch.len())]);
            }
        }
        let stream = match self.tree(handle) {
            TokenTree::Group(group) => group.stream(),
            _ => panic!("tree {} is not a group", handle),
        };
        #[cfg(feature = "fault-injection")]
        fault_injection::panic_if_asked(&stream, limit);
        let list = self.register(stream.into_iter().take(limit));
        if self.contents.len() <= index {
            self.contents.resize(index + 1, None);
        }
        self.contents[index] = Some((self.batches.len() - 1, list.len < limit));
        list
    }

    /// The stream the core's pre-order nodes describe.
    fn build(&self, nodes: &[abi::Node]) -> TokenStream {
        struct Open {
            delimiter: Delimiter,
            span: Span,
            remaining: u32,
            trees: Vec<TokenTree>,
        }
        let mut open: Vec<Open> = Vec::new();
        let mut top: Vec<TokenTree> = Vec::new();
        for node in nodes {
            let mut tree = if node.origin != 0 {
                self.received(node)
            } else if node.kind == abi::KIND_GROUP && node.children > 0 {
                open.push(Open {
                    delimiter: delimiter(node.delimiter),
                    span: self.span(node.span),
                    remaining: node.children,
                    trees: Vec::new(),
                });
                continue;
            } else {
                self.created(node)
            };
            // Close every group that this tree completes.
            loop {
                let parent = match open.last_mut() {
                    Some(parent) => parent,
                    None => {
                        top.push(tree);
                        break;
                    }
                };
                parent.trees.push(tree);
                parent.remaining -= 1;
                if parent.remaining > 0 {
                    break;
                }
                let done = open.pop().unwrap();
                let mut group = Group::new(done.delimiter, done.trees.into_iter().collect());
                group.set_span(done.span);
                tree = TokenTree::Group(group);
            }
        }
        if !open.is_empty() {
            panic!("the output ends inside a group");
        }
        top.into_iter().collect()
    }

    fn received(&self, node: &abi::Node) -> TokenTree {
        let mut tree = self.tree(node.origin).clone();
        if node.span != node.origin {
            tree.set_span(self.span(node.span));
        }
        tree
    }

    fn created(&self, node: &abi::Node) -> TokenTree {
        let span = self.span(node.span);
        match node.kind {
            abi::KIND_GROUP => {
                let mut group = Group::new(delimiter(node.delimiter), TokenStream::new());
                group.set_span(span);
                TokenTree::Group(group)
            }
            abi::KIND_IDENT => {
                let text = node_text(node);
                let ident = match text.strip_prefix("r#") {
                    Some(name) => Ident::new_raw(name, span),
                    None => Ident::new(text, span),
                };
                TokenTree::Ident(ident)
            }
            abi::KIND_PUNCT => {
                let ch = match char::from_u32(node.punct_char) {
                    Some(ch) => ch,
                    None => panic!("punct {:#x} is not a character", node.punct_char),
                };
                let spacing = match node.spacing {
                    abi::SPACING_ALONE => Spacing::Alone,
                    abi::SPACING_JOINT => Spacing::Joint,
                    other => panic!("unknown spacing {}", other),
                };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            abi::KIND_LITERAL => {
                let text = node_text(node);
                // The core gives the exact source form; nothing is escaped here.
                let mut literal = match text.parse::<Literal>() {
                    Ok(literal) => literal,
                    Err(error) => panic!("{:?} is not a literal: {:?}", text, error),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            other => panic!("unknown tree kind {}", other),
        }
    }
}

fn tree_list(batch: &[abi::Tree]) -> abi::TreeList {
    abi::TreeList {
        trees: if batch.is_empty() {
            ptr::null()
        } else {
            batch.as_ptr()
        },
        len: batch.len(),
    }
}

fn delimiter(code: u8) -> Delimiter {
    match code {
        abi::DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
        abi::DELIMITER_BRACE => Delimiter::Brace,
        abi::DELIMITER_BRACKET => Delimiter::Bracket,
        abi::DELIMITER_NONE => Delimiter::None,
        other => panic!("unknown delimiter {}", other),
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

/// Runs a callback's work; a panic becomes a status and a stored message,
/// so that nothing unwinds into C++.
fn guarded(context: *mut c_void, work: impl FnOnce(&mut Context)) -> i32 {
    let context = context as *mut Context;
    let outcome = panic::catch_unwind(AssertUnwindSafe(|| work(unsafe { &mut *context })));
    match outcome {
        Ok(()) => abi::STATUS_OK,
        Err(payload) => {
            let message = panic_message(&*payload);
            // The core stops at the failed status; the context is only read
            // for this message before it is dropped.
            unsafe { (*context).failure = Some(message) };
            abi::STATUS_HOST_FAILED
        }
    }
}

fn panic_message(payload: &(dyn Any + Send)) -> String {
    if let Some(message) = payload.downcast_ref::<&str>() {
        message.to_string()
    } else if let Some(message) = payload.downcast_ref::<String>() {
        message.clone()
    } else {
        "a panic without a message".to_string()
    }
}

extern "C" fn group_contents(
    context: *mut c_void,
    group: u32,
    limit: usize,
    contents: *mut abi::TreeList,
) -> i32 {
    guarded(context, |context| {
        let list = context.contents(group, limit);
        unsafe { *contents = list };
    })
}

extern "C" fn emit(context: *mut c_void, nodes: *const abi::Node, len: usize) -> i32 {
    guarded(context, |context| {
        let nodes = if len == 0 {
            &[][..]
        } else {
            unsafe { slice::from_raw_parts(nodes, len) }
        };
        let output = context.build(nodes);
        context.output = Some(output);
    })
}

/// Test builds only (`--features fault-injection`, see tests/e2e/README.md):
/// a group whose first trees hold the identifier `ravelin_inject_host_panic`
/// makes the callback that reads them panic, as a bug here would.
#[cfg(feature = "fault-injection")]
mod fault_injection {
    use proc_macro::{TokenStream, TokenTree};

    pub fn panic_if_asked(stream: &TokenStream, limit: usize) {
        let asked = stream
            .clone()
            .into_iter()
            .take(limit)
            .any(|tree| match tree {
                TokenTree::Ident(ident) => ident.to_string() == "ravelin_inject_host_panic",
                _ => false,
            });
        if asked {
            panic!("a panic injected into a host callback");
        }
    }
}
