// Stops that lose nothing: panics after errors, aborts in helpers that a
// `Drop` calls while the macro unwinds, errors read back through invisible
// groups, and a call to another copy of the runtime. Included at the crate
// root, where proc-macro functions must be.

/// `stream` with every token at `span`, in groups too.
fn all_at(stream: TokenStream2, span: Span2) -> TokenStream2 {
    stream
        .into_iter()
        .map(|tree| match tree {
            TokenTree2::Group(group) => {
                let mut respanned =
                    proc_macro2::Group::new(group.delimiter(), all_at(group.stream(), span));
                respanned.set_span(span);
                TokenTree2::Group(respanned)
            }
            mut tree => {
                tree.set_span(span);
                tree
            }
        })
        .collect()
}

fn invisible(stream: TokenStream2) -> TokenTree2 {
    TokenTree2::Group(proc_macro2::Group::new(
        proc_macro2::Delimiter::None,
        stream,
    ))
}

// -- panics after errors ---------------------------------------------------------------

/// `errors_then_panic!(TREES)`: an error at each tree, then an index out of
/// bounds.
#[ravelin]
#[proc_macro]
pub fn errors_then_panic(input: TokenStream) -> TokenStream {
    errors_then_panic_logic(input.into()).into()
}

fn errors_then_panic_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    for tree in &trees {
        error!(tree, "before the panic: `{}`", tree).emit();
    }
    let past_the_end = trees.len() + 7;
    trees[past_the_end].clone().into()
}

/// `#[panic_keep] ITEM`: sets ITEM as the fallback, errs at its first tree
/// and panics.
#[ravelin]
#[proc_macro_attribute]
pub fn panic_keep(_args: TokenStream, item: TokenStream) -> TokenStream {
    panic_keep_logic(_args.into(), item.into()).into()
}

fn panic_keep_logic(_args: TokenStream2, item: TokenStream2) -> TokenStream2 {
    ravelin2::set_fallback2(item.clone());
    error!(&trees2(item)[0], "before the panic, with a fallback").emit();
    panic!("the item is kept")
}

/// `helper_panic!(caught A B)` or `helper_panic!(uncaught A B)`: the macro
/// errs at A; a wrapped helper errs at B and panics; the macro catches that
/// panic and returns `pub const CAUGHT: u8 = 8;`, or lets it go.
#[ravelin]
#[proc_macro]
pub fn helper_panic(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    error!(&trees[1], "the macro's error").emit();
    if trees[0].to_string() == "uncaught" {
        return erring_then_panicking_helper(&trees[2]);
    }
    let caught = std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| {
        erring_then_panicking_helper(&trees[2])
    }));
    assert!(caught.is_err(), "the helper panics");
    parse("pub const CAUGHT: u8 = 8;")
}

#[ravelin(allow_not_macro)]
fn erring_then_panicking_helper(at: &TokenTree) -> TokenStream {
    error!(at, "the helper's error, before its panic").emit();
    panic!("the helper's panic")
}

/// `caught_helper_panic!(A)`: a wrapped helper errs at A and panics; the
/// macro catches the panic and returns nothing, having reported nothing
/// itself.
#[ravelin]
#[proc_macro]
pub fn caught_helper_panic(input: TokenStream) -> TokenStream {
    let at = trees(input).remove(0);
    let caught = std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| {
        erring_then_panicking_helper(&at)
    }));
    assert!(caught.is_err(), "the helper panics");
    TokenStream::new()
}

// -- a helper that a `Drop` calls while the macro unwinds --------------------------

/// How the helper that a `Drop` calls stops.
#[derive(Clone, Copy)]
enum HelperStop {
    /// `abort!`.
    Abort,
    /// An error, then `abort_if_errors`.
    AbortIfErrors,
}

/// Calls a wrapped helper that stops at `at`, when dropped while the thread
/// unwinds.
struct HelperStopsWhileUnwinding {
    at: TokenTree,
    stop: HelperStop,
}

impl Drop for HelperStopsWhileUnwinding {
    fn drop(&mut self) {
        if std::thread::panicking() {
            let output = stopping_helper(&self.at, self.stop);
            assert_eq!(
                output.to_string(),
                parse("const HELPER_FALLBACK: u8 = 9;").to_string(),
                "the helper stopped, and returned its fallback"
            );
        }
    }
}

#[ravelin(allow_not_macro)]
fn stopping_helper(at: &TokenTree, stop: HelperStop) -> TokenStream {
    ravelin2::set_fallback(parse("const HELPER_FALLBACK: u8 = 9;"));
    match stop {
        HelperStop::Abort => abort!(at, "the helper aborts in a destructor"),
        HelperStop::AbortIfErrors => {
            error!(at, "the helper's error, in a destructor").emit();
            ravelin2::abort_if_errors();
            error!(at, "after `abort_if_errors`: must not be emitted").emit();
        }
    }
    TokenStream::new()
}

/// `helper_abort_in_drop!(A B)`: aborts at A while a guard is alive whose
/// `Drop` calls a helper that aborts at B.
#[ravelin]
#[proc_macro]
pub fn helper_abort_in_drop(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    let _guard = HelperStopsWhileUnwinding {
        at: trees[1].clone(),
        stop: HelperStop::Abort,
    };
    abort!(&trees[0], "the abort that unwinds")
}

/// `helper_abort_if_errors_in_drop!(A B)`: panics while a guard is alive
/// whose `Drop` calls a helper that errs at B and calls `abort_if_errors`.
#[ravelin]
#[proc_macro]
pub fn helper_abort_if_errors_in_drop(input: TokenStream) -> TokenStream {
    let trees = trees(input);
    let _guard = HelperStopsWhileUnwinding {
        at: trees[1].clone(),
        stop: HelperStop::AbortIfErrors,
    };
    panic!("a panic at `{}`", trees[0])
}

// -- errors read back through invisible groups --------------------------------------

/// `grouped_compile_errors!(A B)`: reads back, through
/// `Error::from_compile_errors`, a `compile_error!` that comes whole in an
/// invisible group, at A, and one whose literal does, before a comma, at B.
#[ravelin]
#[proc_macro]
pub fn grouped_compile_errors(input: TokenStream) -> TokenStream {
    grouped_compile_errors_logic(input.into()).into()
}

fn grouped_compile_errors_logic(input: TokenStream2) -> TokenStream2 {
    let trees = trees2(input);
    let (a, b) = (trees[0].span(), trees[1].span());
    let mut stream = TokenStream2::from(invisible(all_at(
        parse2(r#"compile_error!("a whole invocation in an invisible group");"#),
        a,
    )));
    stream.extend(all_at(parse2("::core::compile_error!"), b));
    let mut arguments = TokenStream2::from(invisible(all_at(
        parse2(r#""a literal in an invisible group, then a comma""#),
        b,
    )));
    arguments.extend(all_at(parse2(","), b));
    let mut braces = proc_macro2::Group::new(proc_macro2::Delimiter::Brace, arguments);
    braces.set_span(b);
    stream.extend([TokenTree2::Group(braces)]);
    ravelin2::Error::from_compile_errors2(stream).emit();
    TokenStream2::new()
}

// -- another copy of the runtime --------------------------------------------------------

/// `other_copy!(A)`: under `#[ravelin]`, emits an error at A through another
/// version of `ravelin2`, which has no run on this thread.
#[ravelin]
#[proc_macro]
pub fn other_copy(input: TokenStream) -> TokenStream {
    ravelin2_copy::error!(&trees(input)[0], "through another copy").emit();
    TokenStream::new()
}

// -- what no output can guard against ----------------------------------------------

/// `#[deprecated]`: an attribute of the consumer's that shares its name with
/// the compiler's own; it keeps the item as it is.
#[proc_macro_attribute]
pub fn deprecated(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
