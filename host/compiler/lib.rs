//! The `#[ravelin]` attribute. This crate only carries token trees between
//! rustc and the C++ core, which makes every decision; see `abi.h`.

extern crate proc_macro;

mod abi;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::any::Any;
use std::os::raw::{c_char, c_void};
use std::panic::{self, AssertUnwindSafe};
use std::{mem, ptr, slice, str};

/// Moves the body of a procedural macro's entry function into a closure
/// handed to `::ravelin2::entry_point`.
///
/// ```ignore
/// #[ravelin]
/// #[proc_macro]
/// pub fn my_macro(input: TokenStream) -> TokenStream { BODY }
/// // becomes
/// #[proc_macro]
/// pub fn my_macro(input: TokenStream) -> TokenStream {
///     ::ravelin2::entry_point(::std::panic::AssertUnwindSafe(|| { BODY }), false)
/// }
/// ```
///
/// The function's attributes, doc comments and signature come back as
/// written, with their own spans; the new braces and the call carry the span
/// of the `#[ravelin]` attribute, and `BODY` keeps its own. The crate must be
/// able to name the runtime as `ravelin2`.
///
/// On a function marked `#[proc_macro]`, `#[proc_macro_derive]` or
/// `#[proc_macro_attribute]` the closure is always wrapped in
/// `AssertUnwindSafe`. Settings, written `#[ravelin(setting, ...)]`, comma
/// separated with at most one trailing comma:
///
/// - `allow_not_macro`: accept a function that is not marked as a procedural
///   macro, such as a helper that your macros call;
/// - `assert_unwind_safe`: wrap the closure in `AssertUnwindSafe` there too;
/// - `proc_macro_hack`: pass `true` as the second argument, and allow the
///   function as `allow_not_macro` does; a `#[proc_macro_hack]` attribute on
///   the function does the same.
///
/// Misuse (an item without a body, a malformed or unknown setting, a function
/// that is not a procedural macro and is not allowed) is a compile error at
/// the offending tokens; the function itself is left as written.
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
    /// By handle - 1, the batch holding the contents of a group whose
    /// contents already crossed; grown on demand. A vector, not a map: it
    /// costs less to compile, and handles are dense.
    contents: Vec<Option<usize>>,
    output: Option<TokenStream>,
    /// What went wrong inside a callback, for the final panic message.
    failure: Option<String>,
}

impl Context {
    /// Adds the top-level trees of `stream` to the table, as one batch.
    fn register(&mut self, stream: TokenStream) -> abi::TreeList {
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

    fn contents(&mut self, handle: u32) -> abi::TreeList {
        let index = (handle as usize).wrapping_sub(1);
        if let Some(&Some(batch)) = self.contents.get(index) {
            return tree_list(&self.batches[batch]);
        }
        let stream = match self.tree(handle) {
            TokenTree::Group(group) => group.stream(),
            _ => panic!("tree {} is not a group", handle),
        };
        let list = self.register(stream);
        if self.contents.len() <= index {
            self.contents.resize(index + 1, None);
        }
        self.contents[index] = Some(self.batches.len() - 1);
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
    contents: *mut abi::TreeList,
) -> i32 {
    guarded(context, |context| {
        let list = context.contents(group);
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
