// Conversions between the host's records and the token model.
#include "compiler_backing.h"

#include <cstdint>
#include <new>
#include <utility>

namespace ravelin::compiler {
namespace {

[[noreturn]] void malformed(const char* what, std::uint32_t handle) {
  throw HostError("malformed tree record " + decimal(handle) + ": " + what);
}

// A null pointer with length 0 is accepted as empty text; with any other length there is nothing
// to read, and the record is rejected.
Text record_text(const ravelin_tree& record) {
  if (record.text == nullptr) {
    if (record.text_len != 0) malformed("text without data", record.handle);
    return Text();
  }
  return Text(record.text, record.text_len);
}

#ifdef RAVELIN_FAULT_INJECTION
// Test builds only (see tests/e2e/README.md): receiving the identifier
// `ravelin_inject_out_of_memory` asks for more memory than there is, so that
// operator new fails as it does when memory runs out.
void inject_faults(const ravelin_tree& record) {
  constexpr TextView kTrigger = "ravelin_inject_out_of_memory";
  if (record.kind != RAVELIN_KIND_IDENT || record.text == nullptr ||
      TextView(record.text, record.text_len) != kTrigger) {
    return;
  }
  // Kept in a volatile so that the allocation cannot be optimised away.
  void* volatile memory = ::operator new(static_cast<std::size_t>(-1) / 2 + record.text_len);
  ::operator delete(memory);
}
#endif

// Turns one record into a tree. Enum fields are range-checked before they are cast, since a cast
// would let an unnamed value into the token model.
TokenTree receive(const ravelin_tree& record, const GroupSource& source) {
  // kNoOrigin marks created trees in `describe` and free slots in ParentTable, so a received tree
  // carrying it would be mistaken for either.
  if (record.handle == kNoOrigin) malformed("no handle", record.handle);
#ifdef RAVELIN_FAULT_INJECTION
  inject_faults(record);
#endif
  const Span span = Span::from_handle(record.handle);
  switch (record.kind) {
    case RAVELIN_KIND_GROUP:
      // The field is unsigned and the delimiters run from 0 to 3, so one upper bound is enough: 4
      // is the first value refused.
      if (record.delimiter > RAVELIN_DELIMITER_NONE) malformed("bad delimiter", record.handle);
      return Group::received_lazy(static_cast<Delimiter>(record.delimiter), span, record.handle,
                                  source);
    case RAVELIN_KIND_IDENT: return Ident::received(record_text(record), span, record.handle);
    case RAVELIN_KIND_PUNCT:
      if (record.spacing > RAVELIN_SPACING_JOINT) malformed("bad spacing", record.handle);
      return Punct::received(static_cast<char32_t>(record.punct_char),
                             static_cast<Spacing>(record.spacing), span, record.handle);
    case RAVELIN_KIND_LITERAL: return Literal::received(record_text(record), span, record.handle);
    default: malformed("bad kind", record.handle);
  }
}

// Stores a pointer, not a copy: `text` must stay alive and unchanged for as long as the node is
// read.
void set_text(ravelin_node& node, const Text& text) {
  node.text = text.data();
  node.text_len = text.size();
}

// The node for `tree`, without the children of a created group.
ravelin_node describe(const TokenTree& tree) {
  // Value-initialised, so `reserved`, `children` and the fields that do not apply to this kind go
  // to the host as zero or null.
  ravelin_node node{};
  node.origin = tree.origin();
  node.span = tree.span().handle();
  node.kind = static_cast<std::uint8_t>(tree.kind());
  // A received tree needs no parts, but its span is already set by now, because the host compares
  // it with `origin` to see whether it changed.
  if (node.origin != kNoOrigin) return node;
  if (const Group* group = tree.group()) {
    node.delimiter = static_cast<std::uint8_t>(group->delimiter());
  } else if (const Ident* ident = tree.ident()) {
    set_text(node, ident->text());
  } else if (const Punct* punct = tree.punct()) {
    node.spacing = static_cast<std::uint8_t>(punct->spacing());
    node.punct_char = static_cast<std::uint32_t>(punct->as_char());
  } else if (const Literal* literal = tree.literal()) {
    set_text(node, literal->text());
  }
  return node;
}

}  // namespace

// Growth is decided before the lookup, so even a handle already present can trigger it. With 32
// slots, 16 handles fit; a call made with 16 recorded sees 2 * 17 = 34 > 32 and doubles the table
// to 64.
Origin ParentTable::find_or_insert(Origin handle, Origin parent) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  // The mask stands in for a modulo because the size is a power of two. At least half the slots
  // are free, so the probe always reaches either the handle or a free slot.
  for (std::size_t at = (handle * std::size_t{2654435761u}) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    // An existing entry is never overwritten; the caller detects a conflict by comparing the
    // result with the parent it passed.
    if (slot.handle == handle) return slot.parent;
    if (slot.handle == kNoOrigin) {
      slot = Slot{handle, parent};
      ++used_;
      return parent;
    }
  }
}

void ParentTable::grow() {
  List<Slot> old;
  old.swap(slots_);
  // Each slot is filled in, so the first table holds only what a usual
  // item brings: 16 handles, its top level and the two looks into it.
  const std::size_t size = old.empty() ? 32 : old.size() * 2;
  slots_.reserve(size);
  for (std::size_t index = 0; index < size; ++index) slots_.push_back(Slot{kNoOrigin, kNoOrigin});
  // Reset because reinsertion counts each handle again. Handles must be reinserted, not copied
  // slot by slot, since their positions depend on the size. The doubled table has room for them
  // all, so these calls do not grow it again.
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.handle != kNoOrigin) find_or_insert(slot.handle, slot.parent);
  }
}

TokenStream ReceivedTrees::stream(const ravelin_tree* records, std::size_t len) const {
  return receive_all(records, len, kNoOrigin);
}

TokenStream ReceivedTrees::receive_all(const ravelin_tree* records, std::size_t len,
                                       Origin parent) const {
  if (records == nullptr && len != 0) throw HostError("tree list without data");
  TokenStream stream;
  for (std::size_t index = 0; index < len; ++index) {
    stream.push(receive(records[index], *this));
    // The same handle under the same parent is accepted, which allows a list to be read again, say
    // first with a small limit and then in full. If handle 7 was recorded at the top level and
    // then turns up in group 5, the lookup returns kNoOrigin instead of 5 and the expansion fails.
    if (parents_.find_or_insert(records[index].handle, parent) != parent) {
      throw HostError("the host gave tree " + decimal(records[index].handle) + " in two places");
    }
  }
  return stream;
}

TokenStream ReceivedTrees::contents(Origin group, std::size_t limit) const {
  ravelin_tree_list list{nullptr, 0};
  if (host_.group_contents(host_.context, group, limit, &list) != RAVELIN_STATUS_OK) {
    throw HostError("the host could not read the contents of group " + decimal(group));
  }
  // Checked before any record is read, so an oversized list adds nothing to the parent table.
  if (list.len > limit) throw HostError("the host gave more trees than asked for");
  return receive_all(list.trees, list.len, group);
}

// For a created group holding `a` and `b`, followed by `c`, the nodes come out as the group with
// `children` 2, then `a`, `b`, `c`.
FlatOutput flatten(const TokenStream& stream) {
  FlatOutput out;
  // Walked with an explicit stack so that nesting depth costs no native
  // stack. A level points at trees, which stay put when `held` grows.
  struct Level {
    const TokenTree* next;
    const TokenTree* end;
  };
  List<Level> levels;
  levels.push_back({stream.begin(), stream.end()});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.end) {
      levels.pop_back();
      continue;
    }
    // The level advances before its tree is handled: pushing a child level below may reallocate
    // `levels` and leave `level` dangling. Once the children are done, the walk resumes at the
    // next sibling.
    const TokenTree& tree = *level.next++;
    ravelin_node node = describe(tree);
    const Group* group = tree.group();
    // A received group is a leaf here, so its contents are not fetched from the host just to be
    // sent back.
    if (group == nullptr || node.origin != kNoOrigin) {
      out.nodes.push_back(node);
      continue;
    }
    out.held.push_back(group->stream());
    const TokenStream& children = out.held.back();
    // `children` has 32 bits; a larger count would be truncated and the host would misread where
    // the group ends.
    if (children.size() > std::uint32_t{0xFFFFFFFF}) {
      throw Failure("a created group has too many trees");
    }
    // Set before the push, which copies the node into the list.
    node.children = static_cast<std::uint32_t>(children.size());
    out.nodes.push_back(node);
    levels.push_back({children.begin(), children.end()});
  }
  return out;
}

}  // namespace ravelin::compiler
