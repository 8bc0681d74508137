// Macros whose logic runs over proc_macro2's tokens, so that the same logic
// can run outside the compiler too: what each case of a lost or misplaced
// diagnostic needs. Included at the crate root, where procedural macros
// must be.

// -- a panic whose payload panics when dropped -------------------------------------

/// A panic payload whose `Drop` panics.
struct PanicsWhenDropped;

impl Drop for PanicsWhenDropped {
    fn drop(&mut self) {
        panic!("the payload's drop panics");
    }
}

/// `payload_drop_panics!(TREES)`: an error at each tree, then a panic whose
/// payload panics when dropped.
#[ravelin]
#[proc_macro]
pub fn payload_drop_panics(input: TokenStream) -> TokenStream {
    payload_drop_panics_logic(input.into()).into()
}

fn payload_drop_panics_logic(input: proc_macro2::TokenStream) -> proc_macro2::TokenStream {
    for tree in input {
        error!(&tree, "before the panic: `{}`", tree).emit();
    }
    std::panic::panic_any(PanicsWhenDropped)
}

// -- a thread the macro spawned ------------------------------------------------------

/// `call_site_from_thread!()`: `error!(SpanRange::call_site(), ..)` on a
/// thread it spawned, with a silent panic hook there, and that thread's
/// panic message as an error at the call site. Over proc_macro's panic hook
/// and threads, which only the compiler's process has.
#[ravelin]
#[proc_macro]
pub fn call_site_from_thread(input: TokenStream) -> TokenStream {
    call_site_from_thread_logic(input.into()).into()
}

fn call_site_from_thread_logic(_input: proc_macro2::TokenStream) -> proc_macro2::TokenStream {
    // Made first, as most macros make one: proc_macro2 then settles, for
    // the whole process, that the compiler is there.
    let output = proc_macro2::TokenStream::new();
    let previous = std::panic::take_hook();
    std::panic::set_hook(Box::new(|_| {}));
    let message = std::thread::spawn(|| {
        std::panic::catch_unwind(|| {
            error!(SpanRange::call_site(), "from the thread").emit();
        })
        .err()
        .and_then(|payload| payload.downcast::<String>().ok())
    })
    .join()
    .expect("the thread catches its panic");
    std::panic::set_hook(previous);
    let message = message.map_or_else(|| "no panic".to_owned(), |message| *message);
    error!(SpanRange::call_site(), "the thread: {}", message).emit();
    output
}

// -- an undeclared output that only an item can start ---------------------------------

/// `undeclared_start!(TOKENS)`: declares no position, warns at the first
/// token (the call site when there is none), and returns the tokens.
#[ravelin]
#[proc_macro]
pub fn undeclared_start(input: TokenStream) -> TokenStream {
    undeclared_start_logic(input.into()).into()
}

fn undeclared_start_logic(input: proc_macro2::TokenStream) -> proc_macro2::TokenStream {
    match input.clone().into_iter().next() {
        Some(first) => warning!(&first, "undeclared: the output starts at `{}`", first).emit(),
        None => warning!(SpanRange::call_site(), "undeclared: the output is empty").emit(),
    }
    input
}

/// `#[derive(UndeclaredDerive)]`: declares no position; a warning at the
/// type's name, and `impl NAME { pub const UNDECLARED: u8 =
/// 6; }`, which later code uses.
#[ravelin]
#[proc_macro_derive(UndeclaredDerive)]
pub fn undeclared_derive(input: TokenStream) -> TokenStream {
    undeclared_derive_logic(input.into()).into()
}

fn undeclared_derive_logic(input: proc_macro2::TokenStream) -> proc_macro2::TokenStream {
    let name = input
        .into_iter()
        .skip_while(|tree| tree.to_string() != "struct")
        .nth(1)
        .expect("a struct");
    warning!(&name, "undeclared derive: `{}` warns", name).emit();
    quote::quote!(impl #name { pub const UNDECLARED: u8 = 6; })
}

// -- a derive's warning at its call site ------------------------------------------------

/// `#[derive(CallSiteWithInput)]`: items; a warning at the call site, and
/// `impl NAME { pub const WITH_INPUT: u8 = 7; }`, whose `NAME` is the
/// input's token.
#[ravelin]
#[proc_macro_derive(CallSiteWithInput)]
pub fn call_site_with_input(input: TokenStream) -> TokenStream {
    call_site_with_input_logic(input.into()).into()
}

fn call_site_with_input_logic(input: proc_macro2::TokenStream) -> proc_macro2::TokenStream {
    ravelin2::set_output_position(ravelin2::OutputPosition::Items);
    let name = input
        .into_iter()
        .skip_while(|tree| tree.to_string() != "struct")
        .nth(1)
        .expect("a struct");
    warning!(SpanRange::call_site(), "a derive warns at its call site").emit();
    quote::quote!(impl #name { pub const WITH_INPUT: u8 = 7; })
}

/// `#[derive(UndeclaredDeriveError)]`: declares no position; an error at
/// the type's name, and `impl NAME { pub const FAILED: u8 = 8; }`.
#[ravelin]
#[proc_macro_derive(UndeclaredDeriveError)]
pub fn undeclared_derive_error(input: TokenStream) -> TokenStream {
    undeclared_derive_error_logic(input.into()).into()
}

fn undeclared_derive_error_logic(input: proc_macro2::TokenStream) -> proc_macro2::TokenStream {
    let name = input
        .into_iter()
        .skip_while(|tree| tree.to_string() != "struct")
        .nth(1)
        .expect("a struct");
    error!(&name, "undeclared derive: `{}` is not supported", name).emit();
    quote::quote!(impl #name { pub const FAILED: u8 = 8; })
}
