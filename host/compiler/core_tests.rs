//! The host's records through the compiled core and back, with callbacks of
//! the tests' own: the layouts are checked against what the C++ side reads,
//! not only against numbers. rustc is not involved, so no `proc_macro` type
//! appears here.

use crate::abi;
use std::fmt::Write;
use std::os::raw::{c_char, c_void};
use std::ptr;

fn record(handle: u32, kind: u8) -> abi::Tree {
    abi::Tree {
        handle,
        kind,
        delimiter: 0,
        spacing: 0,
        reserved: 0,
        punct_char: 0,
        text: ptr::null(),
        text_len: 0,
    }
}

fn ident(handle: u32, text: &'static str) -> abi::Tree {
    abi::Tree {
        text: text.as_ptr() as *const c_char,
        text_len: text.len(),
        ..record(handle, abi::KIND_IDENT)
    }
}

fn punct(handle: u32, ch: char, spacing: u8) -> abi::Tree {
    abi::Tree {
        punct_char: ch as u32,
        spacing,
        ..record(handle, abi::KIND_PUNCT)
    }
}

fn group(handle: u32, delimiter: u8) -> abi::Tree {
    abi::Tree {
        delimiter,
        ..record(handle, abi::KIND_GROUP)
    }
}

/// What the core can ask for: each received group's contents, and a label
/// for each received tree, to print the output with.
struct Fixture {
    contents: Vec<(u32, Vec<abi::Tree>)>,
    labels: Vec<(u32, &'static str)>,
    /// `group_contents` fails for this group.
    failing_group: u32,
    output: Option<String>,
}

extern "C" fn group_contents(
    context: *mut c_void,
    group: u32,
    limit: usize,
    contents: *mut abi::TreeList,
) -> i32 {
    // The core hands back the fixture `expand` gave it.
    let fixture = unsafe { &*(context as *const Fixture) };
    if group == fixture.failing_group {
        return abi::STATUS_HOST_FAILED;
    }
    match fixture.contents.iter().find(|(handle, _)| *handle == group) {
        Some((_, trees)) => {
            let len = trees.len().min(limit);
            unsafe {
                *contents = abi::TreeList {
                    trees: trees.as_ptr(),
                    len,
                }
            };
            abi::STATUS_OK
        }
        None => abi::STATUS_HOST_FAILED,
    }
}

extern "C" fn emit(context: *mut c_void, nodes: *const abi::Node, len: usize) -> i32 {
    let fixture = unsafe { &mut *(context as *mut Fixture) };
    let nodes = unsafe { std::slice::from_raw_parts(nodes, len) };
    let mut index = 0;
    let mut text = String::new();
    while index < nodes.len() {
        match print(fixture, nodes, &mut index, &mut text) {
            Some(()) => {}
            None => return abi::STATUS_HOST_FAILED,
        }
    }
    fixture.output = Some(text.trim_end().to_string());
    abi::STATUS_OK
}

/// Appends the tree at `nodes[*index]` and moves past it: received trees by
/// label, created ones by their parts, a span other than the call site as
/// `@handle`. A joint punct is not followed by a space.
fn print(
    fixture: &Fixture,
    nodes: &[abi::Node],
    index: &mut usize,
    text: &mut String,
) -> Option<()> {
    let node = nodes.get(*index)?;
    *index += 1;
    if node.origin != 0 {
        let (_, label) = fixture
            .labels
            .iter()
            .find(|(handle, _)| *handle == node.origin)?;
        text.push_str(label);
    } else {
        match node.kind {
            abi::KIND_GROUP => {
                let (open, close) = match node.delimiter {
                    abi::DELIMITER_PARENTHESIS => ("(", ")"),
                    abi::DELIMITER_BRACE => ("{", "}"),
                    abi::DELIMITER_BRACKET => ("[", "]"),
                    _ => ("«", "»"),
                };
                text.push_str(open);
                text.push(' ');
                for _ in 0..node.children {
                    print(fixture, nodes, index, text)?;
                }
                text.push_str(close);
            }
            abi::KIND_PUNCT => text.push(char::from_u32(node.punct_char)?),
            _ => {
                let bytes =
                    unsafe { std::slice::from_raw_parts(node.text as *const u8, node.text_len) };
                text.push_str(std::str::from_utf8(bytes).ok()?);
            }
        }
    }
    if node.span != 0 && node.span != node.origin {
        let _ = write!(text, "@{}", node.span);
    }
    if !(node.kind == abi::KIND_PUNCT && node.origin == 0 && node.spacing == abi::SPACING_JOINT) {
        text.push(' ');
    }
    Some(())
}

fn host(fixture: &mut Fixture) -> abi::Host {
    abi::Host {
        context: fixture as *mut Fixture as *mut c_void,
        group_contents,
        emit,
    }
}

/// The core's status and, on failure, its message, for `item` with no
/// settings.
fn expand(host: &abi::Host, item: &[abi::Tree], capacity: usize) -> (i32, String) {
    let mut message = vec![0xFFu8; capacity];
    let status = unsafe {
        abi::ravelin_expand(
            host,
            ptr::null(),
            0,
            item.as_ptr(),
            item.len(),
            message.as_mut_ptr() as *mut c_char,
            capacity,
        )
    };
    if status == abi::STATUS_OK {
        return (status, String::new());
    }
    let end = message
        .iter()
        .position(|&byte| byte == 0)
        .unwrap_or(capacity);
    (
        status,
        String::from_utf8_lossy(&message[..end]).into_owned(),
    )
}

/// `#[proc_macro] fn f() { x }`: handles 1 to 6 at the top level, 7 and 8
/// inside the brackets and the body.
fn proc_macro_fn() -> (Vec<abi::Tree>, Fixture) {
    let item = vec![
        punct(1, '#', abi::SPACING_ALONE),
        group(2, abi::DELIMITER_BRACKET),
        ident(3, "fn"),
        ident(4, "f"),
        group(5, abi::DELIMITER_PARENTHESIS),
        group(6, abi::DELIMITER_BRACE),
    ];
    let fixture = Fixture {
        contents: vec![(2, vec![ident(7, "proc_macro")]), (6, vec![ident(8, "x")])],
        labels: vec![
            (1, "#"),
            (2, "[proc_macro]"),
            (3, "fn"),
            (4, "f"),
            (5, "()"),
            (6, "{ x }"),
        ],
        failing_group: 0,
        output: None,
    };
    (item, fixture)
}

#[test]
fn a_proc_macro_comes_back_wrapped_with_its_trees_by_handle() {
    let (item, mut fixture) = proc_macro_fn();
    let host = host(&mut fixture);
    assert_eq!(expand(&host, &item, 256), (abi::STATUS_OK, String::new()));
    assert_eq!(
        fixture.output.as_deref(),
        Some(
            "# [proc_macro] fn f () { :: ravelin2 :: entry_point ( :: std :: panic :: \
             AssertUnwindSafe ( || { x } ) , false ) }"
        )
    );
}

#[test]
fn an_item_without_a_body_gets_the_error_at_the_call_site() {
    let item = vec![
        ident(1, "struct"),
        ident(2, "S"),
        punct(3, ';', abi::SPACING_ALONE),
    ];
    let mut fixture = Fixture {
        contents: Vec::new(),
        labels: vec![(1, "struct"), (2, "S"), (3, ";")],
        failing_group: 0,
        output: None,
    };
    let host = host(&mut fixture);
    assert_eq!(expand(&host, &item, 256), (abi::STATUS_OK, String::new()));
    assert_eq!(
        fixture.output.as_deref(),
        Some("struct S ; compile_error ! { \"`#[ravelin]` can be applied only to functions\" }")
    );
}

#[test]
fn a_punct_outside_brackets_is_reported_at_its_own_span() {
    // `# = fn f() {}`: the spacing and the punct's character are read from
    // the record, and the error points at the tree after `#`.
    let item = vec![
        punct(1, '#', abi::SPACING_JOINT),
        punct(2, '=', abi::SPACING_ALONE),
        ident(3, "fn"),
        ident(4, "f"),
        group(5, abi::DELIMITER_PARENTHESIS),
        group(6, abi::DELIMITER_BRACE),
    ];
    let mut fixture = Fixture {
        contents: Vec::new(),
        labels: vec![
            (1, "#"),
            (2, "="),
            (3, "fn"),
            (4, "f"),
            (5, "()"),
            (6, "{}"),
        ],
        failing_group: 0,
        output: None,
    };
    let host = host(&mut fixture);
    assert_eq!(expand(&host, &item, 256), (abi::STATUS_OK, String::new()));
    assert_eq!(
        fixture.output.as_deref(),
        Some("# = fn f () {} compile_error@2 !@2 { \"expected `[`\"@2 }@2")
    );
}

#[test]
fn a_failed_callback_stops_the_core_with_the_host_status() {
    let (item, mut fixture) = proc_macro_fn();
    fixture.failing_group = 6;
    let host = host(&mut fixture);
    assert_eq!(
        expand(&host, &item, 256),
        (
            abi::STATUS_HOST_FAILED,
            "the host could not read the contents of group 6".to_string()
        )
    );
    assert_eq!(fixture.output, None);
}

#[test]
fn the_core_cuts_its_message_to_the_capacity() {
    let (item, mut fixture) = proc_macro_fn();
    fixture.failing_group = 2;
    let host = host(&mut fixture);
    // Seven bytes and the terminator.
    assert_eq!(
        expand(&host, &item, 8),
        (abi::STATUS_HOST_FAILED, "the hos".to_string())
    );
}
