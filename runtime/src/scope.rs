//! One scope per run of `entry_point`, on a stack local to the thread: the
//! diagnostics, fallback and output position of the innermost run.
//!
//! rustc runs every expansion on its calling thread and reuses threads, so
//! a scope is popped on every way out of `entry_point`, panics included, and
//! nothing outlives the run that made it.

use crate::diagnostic::{Diagnostic, Level};
use crate::render::{self, Position};
use proc_macro::TokenStream;
use std::cell::RefCell;
use std::panic::{self, AssertUnwindSafe};

struct Scope {
    diagnostics: Vec<Diagnostic>,
    fallback: Option<TokenStream>,
    position: Position,
}

thread_local! {
    static SCOPES: RefCell<Vec<Scope>> = const { RefCell::new(Vec::new()) };
}

/// The payload that `abort` unwinds with; `entry_point` catches only this.
struct Abort;

/// Pops the scopes above `depth` when dropped, however the run ends.
struct Entered {
    depth: usize,
}

impl Entered {
    fn push(position: Position) -> Entered {
        let depth = SCOPES.with(|scopes| {
            let mut scopes = scopes.borrow_mut();
            scopes.push(Scope {
                diagnostics: Vec::new(),
                fallback: None,
                position,
            });
            scopes.len() - 1
        });
        Entered { depth }
    }

    /// Pops this run's scope; also returns whether a run encloses it.
    fn pop(self) -> (Scope, bool) {
        let popped = SCOPES.with(|scopes| {
            let mut scopes = scopes.borrow_mut();
            let scope = scopes.drain(self.depth..).next();
            (scope, !scopes.is_empty())
        });
        std::mem::forget(self);
        match popped {
            (Some(scope), nested) => (scope, nested),
            (None, _) => unreachable!("ravelin2: the scope of this entry_point is gone"),
        }
    }
}

impl Drop for Entered {
    fn drop(&mut self) {
        let depth = self.depth;
        let _ = SCOPES.try_with(|scopes| {
            if let Ok(mut scopes) = scopes.try_borrow_mut() {
                scopes.truncate(depth);
            }
        });
    }
}

/// Runs the body of a macro entry function and returns the stream it built,
/// followed by the errors it emitted. `#[ravelin]` writes the call.
///
/// `#[ravelin]` rewrites
///
/// ```text
/// #[ravelin]
/// #[proc_macro]
/// pub fn my_macro(input: TokenStream) -> TokenStream { BODY }
/// ```
///
/// into
///
/// ```text
/// #[proc_macro]
/// pub fn my_macro(input: TokenStream) -> TokenStream {
///     ::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| { BODY }), false)
/// }
/// ```
///
/// While `f` runs, the diagnostic functions of this crate record into this
/// run. When it ends:
///
/// - `f` returned and emitted no error: its stream is the output;
/// - `f` returned after emitting errors: its stream, followed by one
///   `compile_error!` per error, in the order emitted; call
///   [`abort_if_errors`](crate::abort_if_errors) before returning to get the
///   fallback instead;
/// - `f` aborted ([`Diagnostic::abort`], [`abort!`](crate::abort!),
///   [`abort_if_errors`](crate::abort_if_errors)): the fallback set by
///   [`set_fallback`](crate::set_fallback), or nothing, followed by the
///   errors;
/// - `f` panicked: the panic goes on unchanged, payload and all, and rustc
///   reports it as the macro's panic; the diagnostics recorded before it
///   are dropped with the run.
///
/// A `compile_error!` is valid where items and statements go. A macro whose
/// output is an expression declares it with
/// [`expression_output`](crate::expression_output), and the output becomes
/// one block: `{ compile_error!{..}; compile_error!{..}; OUTPUT }`.
///
/// `proc_macro_hack` is `true` for a function under `#[proc_macro_hack]`
/// (or `#[ravelin(proc_macro_hack)]`). Such a macro's output always lands in
/// expression position, so the flag declares an expression output from the
/// start. Put `#[ravelin]` above `#[proc_macro_hack]`, so that it sees it.
///
/// A helper under `#[ravelin(allow_not_macro)]` that a macro calls runs in a
/// run of its own: its diagnostics go to the macro that called it, to be
/// reported once with the macro's, and an abort in the helper stops only the
/// helper, which then returns its fallback (or nothing). The helper must
/// return `TokenStream`, since its body becomes the closure `f`. Otherwise
/// rustc reports two `mismatched types` errors:
///
/// ```text
/// error[E0308]: mismatched types
///  --> src/lib.rs:7:5
///   |
/// 7 |     input.into_iter().count()
///   |     ^^^^^^^^^^^^^^^^^^^^^^^^^ expected `TokenStream`, found `usize`
///
/// error[E0308]: mismatched types
///  --> src/lib.rs:5:1
///   |
/// 5 | #[ravelin(allow_not_macro)]
///   | ^^^^^^^^^^^^^^^^^^^^^^^^^^^ expected `usize`, found `TokenStream`
/// 6 | fn count(input: TokenStream) -> usize {
///   |                                 ----- expected `usize` because of return type
/// ```
///
/// `f` is called once, on the calling thread. It need not be unwind safe:
/// nothing that it captured is used after it unwinds.
///
/// # Panics
///
/// When `f` panics with a panic of its own, not an abort: that panic goes on
/// unchanged.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::TokenStream;
///
/// // What `#[ravelin] #[proc_macro]` makes of a macro's entry function.
/// pub fn my_macro(input: TokenStream) -> TokenStream {
///     ravelin2::entry_point(
///         std::panic::AssertUnwindSafe(|| {
///             if input.is_empty() {
///                 ravelin2::abort!(ravelin2::SpanRange::call_site(), "`my_macro!` needs input");
///             }
///             input
///         }),
///         false,
///     )
/// }
/// ```
pub fn entry_point<F>(f: F, proc_macro_hack: bool) -> TokenStream
where
    F: FnOnce() -> TokenStream,
{
    let position = if proc_macro_hack {
        Position::Expression
    } else {
        Position::Unknown
    };
    let entered = Entered::push(position);
    let result = panic::catch_unwind(AssertUnwindSafe(f));
    let (scope, nested) = entered.pop();
    let tokens = match result {
        Ok(tokens) => tokens,
        Err(payload) if payload.is::<Abort>() => scope.fallback.unwrap_or_default(),
        Err(payload) => panic::resume_unwind(payload),
    };
    if scope.diagnostics.is_empty() {
        return tokens;
    }
    if nested {
        // The enclosing run reports them, once, with its own.
        SCOPES.with(|scopes| {
            let mut scopes = scopes.borrow_mut();
            let parent = scopes.last_mut().expect("an enclosing scope");
            parent.diagnostics.extend(scope.diagnostics);
        });
        return tokens;
    }
    render::output(tokens, scope.diagnostics, scope.position)
}

fn with_current<R>(caller: &str, f: impl FnOnce(&mut Scope) -> R) -> R {
    let result = SCOPES.with(|scopes| scopes.borrow_mut().last_mut().map(f));
    match result {
        Some(result) => result,
        None => panic!(
            "`ravelin2::{caller}` was called outside `ravelin2::entry_point`: \
             put `#[ravelin]` on the macro's entry function"
        ),
    }
}

pub(crate) fn record(diagnostic: Diagnostic, caller: &str) {
    with_current(caller, |scope| scope.diagnostics.push(diagnostic));
}

pub(crate) fn has_errors(caller: &str) -> bool {
    with_current(caller, |scope| {
        scope
            .diagnostics
            .iter()
            .any(|diagnostic| diagnostic.level == Level::Error)
    })
}

pub(crate) fn unwind_to_entry_point() -> ! {
    // Not `panic!`: the panic hook would print "panicked at".
    panic::resume_unwind(Box::new(Abort))
}

/// Sets the output of the macro for when it aborts, and returns the one set
/// before. The errors follow it.
///
/// An attribute macro that sets the item it was given keeps the item alive
/// when it fails: the rest of the crate still finds it, so the user sees
/// the macro's errors and no "cannot find" errors after them. A macro that
/// returns normally after emitting errors keeps what it returned; see
/// [`entry_point`](crate::entry_point).
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::TokenStream;
///
/// fn my_attribute(args: TokenStream, item: TokenStream) -> TokenStream {
///     ravelin2::entry_point(
///         std::panic::AssertUnwindSafe(|| {
///             ravelin2::set_fallback(item.clone());
///             if let Some(tree) = args.into_iter().next() {
///                 ravelin2::abort!(tree, "`#[my_attribute]` takes no arguments");
///             }
///             item
///         }),
///         false,
///     )
/// }
/// ```
// Handing back the old fallback is for the few who want it; most callers
// set one and go on.
#[allow(clippy::must_use_candidate)]
pub fn set_fallback(tokens: TokenStream) -> Option<TokenStream> {
    with_current("set_fallback", |scope| scope.fallback.replace(tokens))
}

/// Declares that the macro's output is an expression, such as the value of
/// `let x: u8 = my_macro!(...);`.
///
/// A failed macro's output is then one block expression, `{
/// compile_error!{"first"}; compile_error!{"second"}; FALLBACK }`, where
/// the plain form `compile_error!{..} compile_error!{..}` does not parse
/// and rustc would report only the first error. Without a fallback the last
/// error ends the block, and the block takes whatever type its place
/// needs, so the user sees the errors and nothing else. The fallback, or
/// what the macro returned, must itself be an expression.
///
/// On stable Rust it also lets warnings show (see
/// [`Diagnostic::warning`]); an output with warnings and no error becomes
/// `{ WARNINGS OUTPUT }`.
///
/// Call it first in the macro's body, before anything can abort. A macro
/// under `#[proc_macro_hack]` is an expression from the start.
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::TokenStream;
///
/// fn my_macro(input: TokenStream) -> TokenStream {
///     ravelin2::entry_point(
///         std::panic::AssertUnwindSafe(|| {
///             ravelin2::expression_output();
///             for tree in input.clone() {
///                 ravelin2::error!(tree, "unexpected token").emit();
///             }
///             "0u8".parse().unwrap()
///         }),
///         false,
///     )
/// }
/// ```
pub fn expression_output() {
    with_current("expression_output", |scope| {
        scope.position = Position::Expression;
    });
}

/// Declares that the macro's output is items (or statements): true of every
/// derive macro, of an attribute macro on an item of a module or a block,
/// and of a function-like macro that is called where items go.
///
/// This changes only warnings on stable Rust: they are shown, as items
/// added to the output (see [`Diagnostic::warning`]). Do not declare it for
/// an attribute on an `impl` or trait item, whose output is not a module's
/// item.
///
/// # Panics
///
/// Outside a macro run by [`entry_point`](crate::entry_point): put
/// `#[ravelin]` on the macro's entry function.
///
/// ```no_run
/// extern crate proc_macro;
/// use proc_macro::TokenStream;
///
/// fn my_derive(input: TokenStream) -> TokenStream {
///     ravelin2::entry_point(
///         std::panic::AssertUnwindSafe(|| {
///             ravelin2::item_output();
///             ravelin2::warning!(ravelin2::SpanRange::call_site(), "`Old` is deprecated").emit();
///             TokenStream::new()
///         }),
///         false,
///     )
/// }
/// ```
pub fn item_output() {
    with_current("item_output", |scope| scope.position = Position::Items);
}
