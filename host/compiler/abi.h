/* The C layouts shared with the Rust host; host/compiler/abi.rs mirrors them.
   Both halves are compiled into one crate, so they cannot drift apart at run
   time: each asserts the same offsets and sizes at compile time, and
   host/compiler/core_tests.rs sends records through the compiled core. */
#ifndef RAVELIN_HOST_COMPILER_ABI_H
#define RAVELIN_HOST_COMPILER_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses returned by the entry and by the host's callbacks. */
#define RAVELIN_STATUS_OK 0
#define RAVELIN_STATUS_FAILED 1        /* the core threw; the message says what */
#define RAVELIN_STATUS_OUT_OF_MEMORY 2 /* an allocation failed in the core */
#define RAVELIN_STATUS_HOST_FAILED 3   /* a host callback failed, or the host broke the protocol */

/* Tree kinds, delimiters and spacings, numbered as in host/token_stream.h
   (compiler_backing.h asserts it). */
#define RAVELIN_KIND_GROUP 0
#define RAVELIN_KIND_IDENT 1
#define RAVELIN_KIND_PUNCT 2
#define RAVELIN_KIND_LITERAL 3
#define RAVELIN_DELIMITER_PARENTHESIS 0
#define RAVELIN_DELIMITER_BRACE 1
#define RAVELIN_DELIMITER_BRACKET 2
#define RAVELIN_DELIMITER_NONE 3
#define RAVELIN_SPACING_ALONE 0
#define RAVELIN_SPACING_JOINT 1

/* One tree the host received from the compiler. `handle` is nonzero, names
   the tree in the host's table, and is also the handle of the tree's span.
   A group's contents are not here: they are fetched through the host. */
typedef struct ravelin_tree {
  uint32_t handle;
  uint8_t kind;
  uint8_t delimiter;   /* groups */
  uint8_t spacing;     /* puncts */
  uint8_t reserved;    /* zero */
  uint32_t punct_char; /* puncts: a Unicode scalar value */
  const char* text;    /* idents and literals: UTF-8, not terminated */
  size_t text_len;
} ravelin_tree;

typedef struct ravelin_tree_list {
  const ravelin_tree* trees;
  size_t len;
} ravelin_tree_list;

/* One tree of the output, in a flat pre-order list. With a nonzero `origin`
   the host gives back that received tree itself, with `span` set on it when
   `span` differs from `origin`; nothing of its contents follows. Otherwise
   it is a created tree, and a created group is followed by its `children`
   direct children, each in the same form. `span` is 0 for the call site, or
   the handle of a received tree whose span the new tree takes. */
typedef struct ravelin_node {
  uint32_t origin;
  uint32_t span;
  uint8_t kind;
  uint8_t delimiter;   /* groups */
  uint8_t spacing;     /* puncts */
  uint8_t reserved;    /* zero */
  uint32_t punct_char; /* puncts */
  uint32_t children;   /* created groups */
  const char* text;    /* created idents (display text, `r#` for raw) and
                          created literals (source form, already escaped) */
  size_t text_len;
} ravelin_node;

/* Callbacks return a RAVELIN_STATUS_ value; they never unwind. */

/* Registers at most `limit` of the first top-level trees of received group
   `group` (SIZE_MAX for all of them) and points `contents` at their records,
   which stay valid until the invocation ends. */
typedef int32_t (*ravelin_group_contents_fn)(void* context, uint32_t group, size_t limit,
                                             ravelin_tree_list* contents);

/* Builds the output from `nodes`, which are valid only during the call. */
typedef int32_t (*ravelin_emit_fn)(void* context, const ravelin_node* nodes, size_t len);

/* The host's callbacks, and the context they are called with. */
typedef struct ravelin_host {
  void* context;
  ravelin_group_contents_fn group_contents;
  ravelin_emit_fn emit;
} ravelin_host;

/* Expands one use of the attribute: reads the top-level trees of `args` and
   `item`, runs the core, and hands the result to `host->emit` before it
   returns. On a status other than OK, `message` holds a NUL-terminated
   explanation, cut to `message_capacity` bytes. Never throws. */
int32_t ravelin_expand(const ravelin_host* host, const ravelin_tree* args, size_t args_len,
                       const ravelin_tree* item, size_t item_len, char* message,
                       size_t message_capacity)
#ifdef __cplusplus
    noexcept
#endif
    ;

#ifdef __cplusplus
}  // extern "C"

// abi.rs asserts the same offsets, sizes and alignments.
static_assert(sizeof(void*) == sizeof(size_t), "pointers and sizes share one width");
static_assert(offsetof(ravelin_tree, handle) == 0, "");
static_assert(offsetof(ravelin_tree, kind) == 4, "");
static_assert(offsetof(ravelin_tree, delimiter) == 5, "");
static_assert(offsetof(ravelin_tree, spacing) == 6, "");
static_assert(offsetof(ravelin_tree, reserved) == 7, "");
static_assert(offsetof(ravelin_tree, punct_char) == 8, "");
static_assert(offsetof(ravelin_tree, text) == (sizeof(void*) == 8 ? 16 : 12), "");
static_assert(offsetof(ravelin_tree, text_len) == offsetof(ravelin_tree, text) + sizeof(void*), "");
static_assert(sizeof(ravelin_tree) == (sizeof(void*) == 8 ? 32 : 20), "");
static_assert(alignof(ravelin_tree) == alignof(void*), "");

static_assert(offsetof(ravelin_tree_list, trees) == 0, "");
static_assert(offsetof(ravelin_tree_list, len) == sizeof(void*), "");
static_assert(sizeof(ravelin_tree_list) == 2 * sizeof(void*), "");
static_assert(alignof(ravelin_tree_list) == alignof(void*), "");

static_assert(offsetof(ravelin_node, origin) == 0, "");
static_assert(offsetof(ravelin_node, span) == 4, "");
static_assert(offsetof(ravelin_node, kind) == 8, "");
static_assert(offsetof(ravelin_node, delimiter) == 9, "");
static_assert(offsetof(ravelin_node, spacing) == 10, "");
static_assert(offsetof(ravelin_node, reserved) == 11, "");
static_assert(offsetof(ravelin_node, punct_char) == 12, "");
static_assert(offsetof(ravelin_node, children) == 16, "");
static_assert(offsetof(ravelin_node, text) == (sizeof(void*) == 8 ? 24 : 20), "");
static_assert(offsetof(ravelin_node, text_len) == offsetof(ravelin_node, text) + sizeof(void*), "");
static_assert(sizeof(ravelin_node) == (sizeof(void*) == 8 ? 40 : 28), "");
static_assert(alignof(ravelin_node) == alignof(void*), "");

static_assert(offsetof(ravelin_host, context) == 0, "");
static_assert(offsetof(ravelin_host, group_contents) == sizeof(void*), "");
static_assert(offsetof(ravelin_host, emit) == 2 * sizeof(void*), "");
static_assert(sizeof(ravelin_host) == 3 * sizeof(void*), "");
static_assert(alignof(ravelin_host) == alignof(void*), "");
#endif

#endif /* RAVELIN_HOST_COMPILER_ABI_H */
