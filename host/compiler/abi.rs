//! The C layouts shared with the C++ core; `abi.h` is the other half. Each
//! half asserts the same offsets and sizes when it compiles, and
//! `core_tests.rs` sends records through the compiled core.

use std::os::raw::{c_char, c_void};

// The statuses the host uses; the core's other statuses come with a message.
pub const STATUS_OK: i32 = 0;
pub const STATUS_HOST_FAILED: i32 = 3;

pub const KIND_GROUP: u8 = 0;
pub const KIND_IDENT: u8 = 1;
pub const KIND_PUNCT: u8 = 2;
pub const KIND_LITERAL: u8 = 3;

pub const DELIMITER_PARENTHESIS: u8 = 0;
pub const DELIMITER_BRACE: u8 = 1;
pub const DELIMITER_BRACKET: u8 = 2;
pub const DELIMITER_NONE: u8 = 3;

pub const SPACING_ALONE: u8 = 0;
pub const SPACING_JOINT: u8 = 1;

/// A received tree as the core sees it; `handle` is also its span's handle.
#[repr(C)]
pub struct Tree {
    pub handle: u32,
    pub kind: u8,
    pub delimiter: u8,
    pub spacing: u8,
    pub reserved: u8,
    pub punct_char: u32,
    pub text: *const c_char,
    pub text_len: usize,
}

#[repr(C)]
pub struct TreeList {
    pub trees: *const Tree,
    pub len: usize,
}

/// One tree of the core's output, in pre-order.
#[repr(C)]
pub struct Node {
    pub origin: u32,
    pub span: u32,
    pub kind: u8,
    pub delimiter: u8,
    pub spacing: u8,
    pub reserved: u8,
    pub punct_char: u32,
    pub children: u32,
    pub text: *const c_char,
    pub text_len: usize,
}

/// At most `limit` of a group's first trees; `usize::MAX` for all.
pub type GroupContentsFn =
    extern "C" fn(context: *mut c_void, group: u32, limit: usize, contents: *mut TreeList) -> i32;
pub type EmitFn = extern "C" fn(context: *mut c_void, nodes: *const Node, len: usize) -> i32;

#[repr(C)]
pub struct Host {
    pub context: *mut c_void,
    pub group_contents: GroupContentsFn,
    pub emit: EmitFn,
}

extern "C" {
    pub fn ravelin_expand(
        host: *const Host,
        args: *const Tree,
        args_len: usize,
        item: *const Tree,
        item_len: usize,
        message: *mut c_char,
        message_capacity: usize,
    ) -> i32;
}

// The offsets, sizes and alignments that abi.h asserts, checked when this
// crate compiles. `offset_of!` is newer than Rust 1.63, so each field's
// offset is found as the place of its bytes: in a record of zeros with only
// that field set to all ones, those bytes must be ones. A field elsewhere
// leaves zeros or padding there, and either fails the constant.
mod layout {
    // Rust 1.63 counts what only a `const _` uses as unused.
    #![allow(dead_code)]

    use super::STATUS_HOST_FAILED;
    use super::{c_char, c_void, EmitFn, GroupContentsFn, Host, Node, Tree, TreeList};
    use std::mem::{align_of, size_of, transmute, MaybeUninit};
    use std::ptr;

    /// Whether `width` bytes from `offset` are all ones.
    const fn ones_at(bytes: &[MaybeUninit<u8>], offset: usize, width: usize) -> bool {
        let mut at = offset;
        while at < offset + width {
            // Reading padding fails the constant's evaluation, as it should.
            if unsafe { bytes[at].assume_init() } != 0xFF {
                return false;
            }
            at += 1;
        }
        true
    }

    const fn width<T>(_: &T) -> usize {
        size_of::<T>()
    }

    macro_rules! assert_layout {
        ($record:ident = $zeros:expr, {
            $($field:ident: $ones:expr => $offset:expr),* $(,)?
        }, size $size:expr) => {
            const _: () = {
                // The pattern names every field, so a field added to the record
                // fails to compile here until its offset is checked too.
                #[allow(dead_code)]
                fn names_every_field(record: $record) {
                    let $record { $($field: _),* } = record;
                }
                assert!(size_of::<$record>() == $size, concat!("size of ", stringify!($record)));
                assert!(
                    align_of::<$record>() == align_of::<usize>(),
                    concat!("alignment of ", stringify!($record))
                );
                $(
                    // A local, not `&$ones`: a promoted constant of a
                    // made-up callback would be refused as one.
                    let ones = $ones;
                    let ones_width = width(&ones);
                    let record = $record { $field: ones, ..$zeros };
                    let bytes: [MaybeUninit<u8>; size_of::<$record>()] = unsafe { transmute(record) };
                    assert!(
                        ones_at(&bytes, $offset, ones_width),
                        concat!("offset of ", stringify!($record), "::", stringify!($field))
                    );
                )*
            };
        };
    }

    const POINTER: usize = size_of::<usize>();
    const WIDE: bool = POINTER == 8;
    const _: () = assert!(size_of::<*const c_char>() == POINTER);

    assert_layout!(
        Tree = Tree {
            handle: 0,
            kind: 0,
            delimiter: 0,
            spacing: 0,
            reserved: 0,
            punct_char: 0,
            text: ptr::null(),
            text_len: 0,
        },
        {
            handle: u32::MAX => 0,
            kind: u8::MAX => 4,
            delimiter: u8::MAX => 5,
            spacing: u8::MAX => 6,
            reserved: u8::MAX => 7,
            punct_char: u32::MAX => 8,
            text: usize::MAX as *const c_char => if WIDE { 16 } else { 12 },
            text_len: usize::MAX => if WIDE { 24 } else { 16 },
        },
        size if WIDE { 32 } else { 20 }
    );

    assert_layout!(
        TreeList = TreeList {
            trees: ptr::null(),
            len: 0,
        },
        {
            trees: usize::MAX as *const Tree => 0,
            len: usize::MAX => POINTER,
        },
        size 2 * POINTER
    );

    assert_layout!(
        Node = Node {
            origin: 0,
            span: 0,
            kind: 0,
            delimiter: 0,
            spacing: 0,
            reserved: 0,
            punct_char: 0,
            children: 0,
            text: ptr::null(),
            text_len: 0,
        },
        {
            origin: u32::MAX => 0,
            span: u32::MAX => 4,
            kind: u8::MAX => 8,
            delimiter: u8::MAX => 9,
            spacing: u8::MAX => 10,
            reserved: u8::MAX => 11,
            punct_char: u32::MAX => 12,
            children: u32::MAX => 16,
            text: usize::MAX as *const c_char => if WIDE { 24 } else { 20 },
            text_len: usize::MAX => if WIDE { 32 } else { 24 },
        },
        size if WIDE { 40 } else { 28 }
    );

    extern "C" fn no_contents(_: *mut c_void, _: u32, _: usize, _: *mut TreeList) -> i32 {
        STATUS_HOST_FAILED
    }

    extern "C" fn no_emit(_: *mut c_void, _: *const Node, _: usize) -> i32 {
        STATUS_HOST_FAILED
    }

    // A function's address has no bytes before the program runs, so the ones of
    // a callback field are an address made up for the check; it is never called.
    assert_layout!(
        Host = Host {
            context: ptr::null_mut(),
            group_contents: no_contents,
            emit: no_emit,
        },
        {
            context: usize::MAX as *mut c_void => 0,
            group_contents: unsafe { transmute::<usize, GroupContentsFn>(usize::MAX) } => POINTER,
            emit: unsafe { transmute::<usize, EmitFn>(usize::MAX) } => 2 * POINTER,
        },
        size 3 * POINTER
    );
}
