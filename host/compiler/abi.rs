//! The C layouts shared with the C++ core; `abi.h` is the other half.

use std::mem::{align_of, size_of};
use std::os::raw::{c_char, c_void};

/// Bumped on any change to a layout or a function signature here.
pub const ABI_VERSION: u32 = 2;

// The statuses the host uses; the core's other statuses come with a message.
pub const STATUS_OK: i32 = 0;
pub const STATUS_HOST_FAILED: i32 = 4;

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
    pub abi_version: u32,
    pub host_size: u32,
    pub tree_size: u32,
    pub tree_list_size: u32,
    pub node_size: u32,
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

// The same sizes and alignments that abi.h asserts, in one constant: each
// constant item costs its own evaluation in every build.
const _: () = {
    let wide = size_of::<usize>() == 8;
    assert!(size_of::<*const c_char>() == size_of::<usize>());
    assert!(size_of::<Tree>() == if wide { 32 } else { 20 });
    assert!(align_of::<Tree>() == align_of::<usize>());
    assert!(size_of::<TreeList>() == 2 * size_of::<usize>());
    assert!(align_of::<TreeList>() == align_of::<usize>());
    assert!(size_of::<Node>() == if wide { 40 } else { 28 });
    assert!(align_of::<Node>() == align_of::<usize>());
    assert!(size_of::<Host>() == if wide { 48 } else { 32 });
    assert!(align_of::<Host>() == align_of::<usize>());
};

#[cfg(test)]
mod tests {
    use super::*;
    use std::mem::MaybeUninit;
    use std::ptr;

    const POINTER: usize = size_of::<usize>();
    const WIDE: bool = POINTER == 8;

    /// Checks each field's offset and the record's size against the numbers
    /// `abi.h` asserts. The pattern names every field, so a field added to a
    /// record fails to compile here until its offset is checked too.
    macro_rules! assert_layout {
        ($record:ident { $($field:ident: $offset:expr),* $(,)? }, size $size:expr) => {{
            #[allow(dead_code)]
            fn names_every_field(record: &$record) {
                let $record { $($field: _),* } = record;
            }
            let record = MaybeUninit::<$record>::uninit();
            let base = record.as_ptr();
            $(
                // Only an address is taken: nothing of the record is read.
                let at = unsafe { ptr::addr_of!((*base).$field) } as usize - base as usize;
                assert_eq!(at, $offset, concat!("offset of ", stringify!($record), "::", stringify!($field)));
            )*
            assert_eq!(size_of::<$record>(), $size, concat!("size of ", stringify!($record)));
            assert_eq!(align_of::<$record>(), align_of::<usize>(), concat!("alignment of ", stringify!($record)));
        }};
    }

    #[test]
    fn tree_fields_sit_where_abi_h_puts_them() {
        let text = if WIDE { 16 } else { 12 };
        assert_layout!(
            Tree {
                handle: 0,
                kind: 4,
                delimiter: 5,
                spacing: 6,
                reserved: 7,
                punct_char: 8,
                text: text,
                text_len: text + POINTER,
            },
            size if WIDE { 32 } else { 20 }
        );
    }

    #[test]
    fn tree_list_fields_sit_where_abi_h_puts_them() {
        assert_layout!(TreeList { trees: 0, len: POINTER }, size 2 * POINTER);
    }

    #[test]
    fn node_fields_sit_where_abi_h_puts_them() {
        let text = if WIDE { 24 } else { 20 };
        assert_layout!(
            Node {
                origin: 0,
                span: 4,
                kind: 8,
                delimiter: 9,
                spacing: 10,
                reserved: 11,
                punct_char: 12,
                children: 16,
                text: text,
                text_len: text + POINTER,
            },
            size if WIDE { 40 } else { 28 }
        );
    }

    #[test]
    fn host_fields_sit_where_abi_h_puts_them() {
        let context = if WIDE { 24 } else { 20 };
        assert_layout!(
            Host {
                abi_version: 0,
                host_size: 4,
                tree_size: 8,
                tree_list_size: 12,
                node_size: 16,
                context: context,
                group_contents: context + POINTER,
                emit: context + 2 * POINTER,
            },
            size if WIDE { 48 } else { 32 }
        );
    }
}
