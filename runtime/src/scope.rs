//! The runs of `entry_point` on this thread, and a scope for each that has
//! recorded something, on a stack local to the thread: the diagnostics,
//! fallback and output position of the run. A run makes its scope when it
//! first records, so one that records nothing costs next to nothing.
//!
//! rustc runs every expansion on its calling thread and reuses threads, so
//! a scope is popped on every way out of `entry_point`, panics included, and
//! nothing outlives the run that made it.

use crate::output_position::{OutputPosition, Position};
use crate::record::{Child, ChildKind, Level, Record};
use crate::render;
use crate::span_range::SpanRange;
use proc_macro::TokenStream;
use std::any::Any;
use std::cell::{Cell, RefCell};
use std::panic::{self, AssertUnwindSafe};

/// What a run has recorded. A run that records nothing never makes one:
/// most macro calls succeed, and they should cost next to nothing.
struct Scope {
    /// The depth of the run it belongs to, from 1 for the outermost.
    depth: usize,
    diagnostics: Vec<Record>,
    errors: usize,
    fallback: Option<TokenStream>,
    /// The fallback of a run outside the compiler, where only `proc_macro2`'s
    /// tokens exist.
    #[cfg(feature = "proc-macro2")]
    fallback_outside: Option<proc_macro2::TokenStream>,
    declared: Option<Position>,
    /// The first position that a run it called declared or inherited.
    inherited: Option<Position>,
}

impl Scope {
    fn new(depth: usize) -> Scope {
        Scope {
            depth,
            diagnostics: Vec::new(),
            errors: 0,
            fallback: None,
            #[cfg(feature = "proc-macro2")]
            fallback_outside: None,
            declared: None,
            inherited: None,
        }
    }

    fn record(&mut self, diagnostic: Record) {
        if diagnostic.level == Level::Error {
            self.errors += 1;
        }
        self.diagnostics.push(diagnostic);
    }

    /// What the run passes to the run that called it when it ends.
    fn hand_up(self, parent: &mut Scope) {
        parent.inherited = parent.inherited.or(self.declared).or(self.inherited);
        parent.errors += self.errors;
        if parent.diagnostics.is_empty() {
            parent.diagnostics = self.diagnostics;
        } else {
            parent.diagnostics.extend(self.diagnostics);
        }
    }
}

/// The runs of `entry_point` under way on this thread.
struct Runs {
    /// How many there are.
    depth: Cell<usize>,
    /// The depth of the innermost one that has a scope, or 0.
    recorded: Cell<usize>,
    /// The depth of the outermost one that began while the thread was
    /// unwinding already (in a `Drop`), or 0. An abort unwinds safely to
    /// it and to the runs it called: their `catch_unwind` is inside that
    /// `Drop`.
    began_unwinding: Cell<usize>,
}

thread_local! {
    static RUNS: Runs = const {
        Runs {
            depth: Cell::new(0),
            recorded: Cell::new(0),
            began_unwinding: Cell::new(0),
        }
    };
    /// The scopes of the runs that have recorded something, innermost last.
    static SCOPES: RefCell<Vec<Scope>> = const { RefCell::new(Vec::new()) };
}

/// Whether a macro has run in this process: then a thread without the
/// compiler is one that a macro spawned, not a unit test. `proc_macro2`
/// decides once a process whether the compiler is there, so on such a
/// thread its spans call the compiler, which panics there.
#[cfg(feature = "proc-macro2")]
static IN_THE_COMPILER: std::sync::atomic::AtomicBool = std::sync::atomic::AtomicBool::new(false);

/// Notes that a macro runs in this process: written once, so that the
/// threads of a parallel compiler only read it.
#[cfg(feature = "proc-macro2")]
fn in_the_compiler() {
    use std::sync::atomic::Ordering::Relaxed;
    if !IN_THE_COMPILER.load(Relaxed) {
        IN_THE_COMPILER.store(true, Relaxed);
    }
}

/// Panics as a diagnostic function does outside a run, where a span of
/// `proc_macro2`'s would call the compiler from a thread the macro spawned.
#[cfg(feature = "proc-macro2")]
pub(crate) fn check_spawned_thread(caller: &str) {
    if current_depth() == 0 && IN_THE_COMPILER.load(std::sync::atomic::Ordering::Relaxed) {
        outside_a_run(caller);
    }
}

/// The payload that `abort` unwinds with; `entry_point` catches only this.
struct Abort;

/// Takes the scope of the innermost run, which has just ended at `depth`,
/// if it recorded anything.
fn take_scope(runs: &Runs, depth: usize) -> Option<Scope> {
    if runs.recorded.get() != depth {
        return None;
    }
    SCOPES.with(|scopes| {
        let mut scopes = scopes.borrow_mut();
        let scope = scopes.pop();
        runs.recorded
            .set(scopes.last().map_or(0, |scope| scope.depth));
        scope
    })
}

fn current_depth() -> usize {
    RUNS.with(|runs| runs.depth.get())
}

fn recorded_depth() -> usize {
    RUNS.with(|runs| runs.recorded.get())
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
/// - `f` aborted ([`Diagnostic::abort`](crate::Diagnostic::abort),
///   [`abort!`](crate::abort!), [`abort_if_errors`](crate::abort_if_errors),
///   an `Err` in [`try_expand`](crate::try_expand)): the fallback set by
///   [`set_fallback`](crate::set_fallback), or nothing, followed by the
///   errors;
/// - `f` panicked, with a panic of its own, after the run recorded
///   something (a diagnostic, a fallback, a position): the output is what
///   an abort gives, followed by one more error at the macro's call, in the
///   words rustc gives a panic, `proc macro panicked` with the help
///   `message: MESSAGE` when the payload is a string. rustc would drop the
///   output of a panicking macro, and with it every error recorded before
///   the panic. In a helper's run, the helper's diagnostics go to the run
///   that called it, and the panic goes on, payload and all;
/// - `f` panicked having recorded nothing: the panic goes on unchanged,
///   payload and all, and rustc reports it as the macro's panic.
///
/// Where the output goes decides the errors' form: a macro declares it with
/// [`set_output_position`](crate::set_output_position) (see
/// [`OutputPosition`](crate::OutputPosition) for each form; an expression's
/// output becomes one block: `{ extern crate core as ravelin2_core;
/// ravelin2_core::compile_error!{..}; ..; OUTPUT }`). Undeclared, the errors
/// are one `::core::compile_error!{..}` valid in every position, before the
/// output.
///
/// `proc_macro_hack` is `true` for a function under `#[proc_macro_hack]`
/// (or `#[ravelin(proc_macro_hack)]`). Such a macro's output always lands in
/// expression position, so the flag declares an expression output from the
/// start. Put `#[ravelin]` above `#[proc_macro_hack]`, so that it sees it.
///
/// A helper under `#[ravelin(allow_not_macro)]` that a macro calls runs in a
/// run of its own: its diagnostics go to the macro that called it, to be
/// reported once with the macro's, and an abort in the helper stops only the
/// helper, which then returns its fallback (or nothing), also when a `Drop`
/// that runs while the macro unwinds called the helper. A position that
/// the helper declares is its own: a run takes the position it declared
/// last, never a helper's, since a derive may build an expression inside an
/// item. When the macro declares none and the first helper to declare (or
/// itself call such a helper) declared an expression, a type or a pattern,
/// the macro's errors stand for its whole output, shown in any position.
/// The helper must
/// return `TokenStream`, since its body becomes the closure `f`. Otherwise
/// rustc reports two `mismatched types` errors:
///
/// <!-- fixture: helper-returns-usize -->
/// ```ignore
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
/// `f` is called once, on the calling thread. It need not be unwind safe:
/// nothing that it captured is used after it unwinds, and `entry_point`
/// asks no `UnwindSafe` bound. So wrapping it in `AssertUnwindSafe`, as
/// `#[ravelin]` does, never changes whether the code compiles.
///
/// A run that records nothing costs one access to a thread-local value, a
/// look at whether the thread unwinds, and a `catch_unwind` (with the
/// `proc-macro2` feature, also a read of a static): the scope that holds
/// diagnostics is made only when the first one is recorded.
///
/// # Panics
///
/// When `f` panics with a panic of its own, not an abort, and nothing was
/// recorded before: that panic goes on unchanged. So does a panic that
/// passes through a helper's run, once its diagnostics went to the caller's.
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
    #[cfg(feature = "proc-macro2")]
    in_the_compiler();
    match run(f) {
        (Ok(tokens), _, None) => tokens,
        (result, depth, scope) => finish(result, depth, scope, proc_macro_hack),
    }
}

/// Runs `f` one level deeper, catching its unwind, and takes the scope it
/// recorded into, if any: one access to the thread's runs, and nothing else
/// for a run that records nothing, as most macro calls do.
fn run<R>(f: impl FnOnce() -> R) -> (std::thread::Result<R>, usize, Option<Scope>) {
    RUNS.with(|runs| {
        let depth = runs.depth.get() + 1;
        runs.depth.set(depth);
        // A helper that a `Drop` calls while the macro unwinds.
        let in_drop = std::thread::panicking() && runs.began_unwinding.get() == 0;
        if in_drop {
            runs.began_unwinding.set(depth);
        }
        let result = panic::catch_unwind(AssertUnwindSafe(f));
        if in_drop {
            runs.began_unwinding.set(0);
        }
        runs.depth.set(depth - 1);
        (result, depth, take_scope(runs, depth))
    })
}

/// The output of a run that recorded something or stopped early.
fn finish(
    result: std::thread::Result<TokenStream>,
    depth: usize,
    scope: Option<Scope>,
    proc_macro_hack: bool,
) -> TokenStream {
    let (tokens, scope) = match (result, scope) {
        (Ok(tokens), None) => return tokens,
        (Err(payload), None) if payload.is::<Abort>() => return TokenStream::new(),
        // Nothing recorded, so nothing to lose: rustc reports the panic as
        // it is.
        (Err(payload), None) => panic::resume_unwind(payload),
        (Ok(tokens), Some(scope)) => (tokens, scope),
        (Err(payload), Some(mut scope)) if payload.is::<Abort>() => {
            (scope.fallback.take().unwrap_or_default(), scope)
        }
        // A helper's diagnostics go up to the run that called it, which
        // may catch the panic and go on, and the panic goes on.
        (Err(payload), Some(scope)) if depth > 1 => {
            with_scope(depth - 1, |parent| scope.hand_up(parent));
            panic::resume_unwind(payload)
        }
        (Err(payload), Some(scope)) => {
            let mut scope = after_panic(payload, scope);
            (scope.fallback.take().unwrap_or_default(), scope)
        }
    };
    if depth > 1 {
        // The enclosing run reports them, once, with its own, and learns
        // the position this one declared, as a hint of what it returns.
        with_scope(depth - 1, |parent| scope.hand_up(parent));
        return tokens;
    }
    if scope.diagnostics.is_empty() {
        return tokens;
    }
    let position = scope
        .position(proc_macro_hack)
        .given_output(crate::output_position::leads(&tokens));
    render::output(tokens, scope.diagnostics, position)
}

impl Scope {
    /// Where the run's output goes, as far as it declared it.
    fn position(&self, proc_macro_hack: bool) -> Position {
        let declared = if proc_macro_hack {
            self.declared.or(Some(Position::Expression))
        } else {
            self.declared
        };
        declared.unwrap_or(match self.inherited {
            // A helper knows where its own output goes, not the macro's: a
            // derive may build an expression inside an item. Its declaration
            // only tells that the macro likely returns one node.
            Some(Position::Expression | Position::Type | Position::Pattern) => {
                Position::UnknownNode
            }
            _ => Position::Unknown,
        })
    }
}

/// The scope of an outermost run whose logic panicked with a panic of its
/// own after recording something, inside the compiler and under
/// `test::expand` alike. Resuming the panic would drop the output, and
/// every error in it: the panic becomes one more error, at the call, as
/// rustc words its own, and the run stops as an abort does.
fn after_panic(payload: Box<dyn Any + Send>, mut scope: Scope) -> Scope {
    scope.record(panic_error(&*payload));
    drop_payload(payload);
    scope
}

/// Drops the payload of a panic that became an error. Its `Drop` is the
/// macro's code and may panic in turn, which would unwind out of the run
/// and lose every error: that second payload is leaked instead.
fn drop_payload(payload: Box<dyn Any + Send>) {
    if let Err(second) = panic::catch_unwind(AssertUnwindSafe(|| drop(payload))) {
        std::mem::forget(second);
    }
}

/// A panic of the macro's own as an error at the call, in rustc's words.
fn panic_error(payload: &(dyn Any + Send)) -> Record {
    let message = match payload.downcast_ref::<&str>() {
        Some(message) => Some(*message),
        None => payload.downcast_ref::<String>().map(String::as_str),
    };
    Record {
        level: Level::Error,
        range: SpanRange::call_site(),
        message: "proc macro panicked".to_owned(),
        children: message
            .map(|message| Child {
                kind: ChildKind::Help,
                at: None,
                message: format!("message: {message}"),
            })
            .into_iter()
            .collect(),
    }
}

/// Runs `f` on the scope of the run at `depth`, making it if that run has
/// recorded nothing yet.
fn with_scope<R>(depth: usize, f: impl FnOnce(&mut Scope) -> R) -> R {
    SCOPES.with(|scopes| {
        let mut scopes = scopes.borrow_mut();
        if scopes.last().map_or(true, |scope| scope.depth != depth) {
            scopes.push(Scope::new(depth));
            RUNS.with(|runs| runs.recorded.set(depth));
        }
        let last = scopes.len() - 1;
        f(&mut scopes[last])
    })
}

fn with_current<R>(caller: &str, f: impl FnOnce(&mut Scope) -> R) -> R {
    let depth = current_depth();
    if depth == 0 {
        outside_a_run(caller);
    }
    with_scope(depth, f)
}

/// Panics, naming the likely fix. No run on a thread where a macro runs:
/// the entry function lacks `#[ravelin]`, or it has it and the call went
/// to another copy of this crate, whose runs are not this copy's. Where
/// the compiler is not (a thread that the macro spawned, or a unit test),
/// the fix of a unit test too.
#[cold]
fn outside_a_run(caller: &str) -> ! {
    let fix = if proc_macro::is_available() {
        format!(
            "put `#[ravelin]` on the macro's entry function; if it has it, the call went to \
             another copy of `ravelin2` than the one that runs the macro, such as another \
             version (this is {}; `cargo tree -d` lists copies): report through the \
             `ravelin2` that `#[ravelin]` calls",
            env!("CARGO_PKG_VERSION")
        )
    } else {
        format!(
            "put `#[ravelin]` on the macro's entry function, and report from the thread that \
             runs it (diagnostics cannot be reported from a thread that the macro spawned); {}",
            crate::span_range::IN_A_UNIT_TEST
        )
    };
    panic!(
        "`ravelin2::{caller}` was called outside a run of `ravelin2::entry_point` on this \
         thread: {fix}"
    )
}

pub(crate) fn record(diagnostic: Record, caller: &str) {
    with_current(caller, |scope| scope.record(diagnostic));
}

pub(crate) fn has_errors(caller: &str) -> bool {
    let depth = current_depth();
    if depth > 0 && recorded_depth() != depth {
        return false;
    }
    with_current(caller, |scope| scope.errors > 0)
}

/// Whether an abort can unwind to the run's `entry_point`: not in a
/// `Drop` that runs while the thread unwinds, unless the run began in it
/// (a helper that the `Drop` called), so that its `catch_unwind` stops the
/// second unwind before it leaves the `Drop`.
pub(crate) fn can_unwind() -> bool {
    !std::thread::panicking() || RUNS.with(|runs| runs.began_unwinding.get() != 0)
}

/// Stops the run with the errors recorded: unwinds to its `entry_point`,
/// or, where unwinding cannot work, says so and stops the compiler.
///
/// # Panics
///
/// When the run has recorded no error: the build would go on as if the
/// macro had worked. The run reports the panic with what it recorded. In a
/// helper that a `Drop` called while the macro unwinds, the helper stops
/// with that panic as an error instead.
pub(crate) fn stop(caller: &str) -> ! {
    let errors = has_errors(caller);
    if cfg!(panic = "abort") {
        stop_compiler(
            caller,
            "panics abort in this build (`-C panic=abort`), so a macro cannot stop early; \
             build procedural macros with `panic = \"unwind\"`",
        );
    }
    if !can_unwind() {
        stop_compiler(
            caller,
            "it was called while the thread was already unwinding (in a `Drop`), and a second \
             unwind would crash the compiler; use `emit` there, or call a helper under \
             `#[ravelin(allow_not_macro)]` that aborts",
        );
    }
    let message = || {
        format!(
            "`ravelin2::{caller}` would stop the macro, but no error was emitted: emit one \
             first, or abort with one (`abort!`)"
        )
    };
    // In a helper that a `Drop` called while the macro unwinds, the panic
    // would leave the `Drop` and kill the compiler: the helper stops with
    // it as an error instead, as the run would report it.
    assert!(errors || std::thread::panicking(), "{}", message());
    if !errors {
        record(panic_error(&message()), caller);
    }
    // Not `panic!`: the panic hook would print "panicked at".
    panic::resume_unwind(Box::new(Abort))
}

/// The errors recorded on this thread, those of enclosing runs first, and
/// why the compiler stops, on stderr; then the process aborts: rustc can
/// show them no other way from here.
fn stop_compiler(caller: &str, reason: &str) -> ! {
    let mut text = String::new();
    let _ = SCOPES.try_with(|scopes| {
        if let Ok(scopes) = scopes.try_borrow() {
            for diagnostic in scopes.iter().flat_map(|scope| &scope.diagnostics) {
                if diagnostic.level == Level::Error {
                    text.push_str("error: ");
                    text.push_str(&render::stable_text(diagnostic));
                    text.push('\n');
                }
            }
        }
    });
    eprintln!("{text}error: `ravelin2::{caller}` stops the compiler: {reason}");
    std::process::abort()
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

/// [`set_fallback`] for a `proc_macro2` stream, as `syn::parse2` is
/// `syn::parse` for one: a macro's logic written over `proc_macro2`'s tokens
/// sets its fallback with it, inside the compiler and in a unit test under
/// [`test::expand`](crate::test::expand) alike. With the `proc-macro2`
/// feature.
///
/// # Panics
///
/// Outside a run of [`entry_point`](crate::entry_point) or
/// [`test::expand`](crate::test::expand).
///
/// ```
/// # #[cfg(feature = "test")] {
/// use proc_macro2::TokenStream;
/// use ravelin2::test;
///
/// // An attribute's logic: when it fails, the item stays.
/// fn traced(args: TokenStream, item: TokenStream) -> TokenStream {
///     ravelin2::set_fallback2(item.clone());
///     if let Some(arg) = args.into_iter().next() {
///         ravelin2::abort!(arg, "`#[traced]` takes no arguments");
///     }
///     item
/// }
///
/// let (args, item) = ("verbose".parse().unwrap(), "fn run() {}".parse().unwrap());
/// let expansion = test::expand(|| traced(args, item));
/// assert!(expansion.stopped);
/// assert_eq!(expansion.output.to_string(), "fn run () { }");
/// # }
/// ```
#[cfg(feature = "proc-macro2")]
#[allow(clippy::must_use_candidate)]
pub fn set_fallback2(tokens: proc_macro2::TokenStream) -> Option<proc_macro2::TokenStream> {
    if proc_macro::is_available() {
        return set_fallback(tokens.into()).map(proc_macro2::TokenStream::from);
    }
    with_current("set_fallback2", |scope| {
        scope.fallback_outside.replace(tokens)
    })
}

/// Declares where the macro's output goes, so that every error shows there
/// (see [`OutputPosition`] for the output of each). The run takes the
/// position it declared last.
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
/// use ravelin2::OutputPosition;
///
/// fn my_macro(input: TokenStream) -> TokenStream {
///     ravelin2::entry_point(
///         std::panic::AssertUnwindSafe(|| {
///             ravelin2::set_output_position(OutputPosition::Expression);
///             for tree in input.clone() {
///                 ravelin2::error!(tree, "unexpected token").emit();
///             }
///             "0u8".parse().unwrap()
///         }),
///         false,
///     )
/// }
/// ```
pub fn set_output_position(position: OutputPosition) {
    let position = Position::from(position);
    with_current("set_output_position", |scope| {
        scope.declared = Some(position);
    });
}

/// What a run outside the compiler recorded, as data: no compiler exists
/// there to render it.
#[cfg(feature = "test")]
pub(crate) struct Recorded<R> {
    /// What the run returned; `None` when it stopped early.
    pub(crate) returned: Option<R>,
    pub(crate) fallback: Option<proc_macro2::TokenStream>,
    pub(crate) diagnostics: Vec<Record>,
    pub(crate) position: Position,
}

/// Runs `f` as [`entry_point`] runs a macro's body, and hands back what it
/// recorded instead of rendering it, with the position that its output
/// would be rendered in. A panic of `f`'s own after it recorded something
/// is one more error, as inside the compiler; with nothing recorded, it
/// goes on.
#[cfg(feature = "test")]
pub(crate) fn run_unrendered(
    f: impl FnOnce() -> proc_macro2::TokenStream,
) -> Recorded<proc_macro2::TokenStream> {
    let (result, depth, mut scope) = run(f);
    let returned = match result {
        Ok(returned) => Some(returned),
        Err(payload) if payload.is::<Abort>() => None,
        // Each run under `test::expand` is the outermost of its own.
        Err(payload) => match scope.take() {
            Some(recorded) => {
                scope = Some(after_panic(payload, recorded));
                None
            }
            None => panic::resume_unwind(payload),
        },
    };
    let scope = scope.unwrap_or_else(|| Scope::new(depth));
    let rendered = match (&returned, &scope.fallback_outside) {
        (Some(output), _) | (None, Some(output)) => crate::output_position::leads2(output),
        (None, None) => crate::output_position::leads2(&proc_macro2::TokenStream::new()),
    };
    Recorded {
        position: scope.position(false).given_output(rendered),
        returned,
        fallback: scope.fallback_outside,
        diagnostics: scope.diagnostics,
    }
}
