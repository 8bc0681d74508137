// Standalone trees through the C entry and back, as host/compiler/lib.rs
// carries rustc's.
#include "entry.h"

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "../compiler/abi.h"

namespace ravelin::standalone {
namespace {

using Records = std::vector<ravelin_tree>;

// Carries token trees across a C interface and back. `expand` registers the top-level trees of
// both streams and passes their records to `ravelin_expand`, along with two callbacks that find
// their `Host` through the context pointer. `group_contents` registers a group's trees on request,
// and `emit` rebuilds a stream from the nodes it receives and keeps it for `take_output`. Both
// sides name a tree by its handle, its place in `slots_` counted from 1, so the host must outlive
// the call.
class Host {
 public:
  Host() : host_{this, &Host::group_contents, &Host::emit} {}
  // `host_` holds a pointer to this object as its context, so the callbacks of a copy would still
  // act on the original.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const ravelin_host& host() const { return host_; }

  // The records of `stream`'s top-level trees, valid as long as the host.
  const Records& top_level(const TokenStream& stream) {
    Records& batch = batches_.emplace_back();
    for (const TokenTree& tree : stream) batch.push_back(record(tree));
    return batch;
  }

  TokenStream take_output() { return std::move(output_); }

 private:
  struct Slot {
    TokenTree tree;
    // The last batch of the group's first trees handed over, and whether
    // it holds all of them.
    const Records* contents = nullptr;
    // Set once a request asked for more trees than the group had; later requests then need no new
    // prefix.
    bool whole = false;
  };

  // Registers `tree` under the next handle. Slots and batches live in
  // deques, so that records and texts handed over never move.
  ravelin_tree record(const TokenTree& tree) {
    // The record's text pointers go into this kept copy, not into the caller's tree.
    const Slot& slot = slots_.emplace_back(Slot{tree});
    const TokenTree& kept = slot.tree;
    ravelin_tree record{};
    // Taken after the insertion, so the first handle is 1 and 0 stays free to mean no tree.
    record.handle = static_cast<std::uint32_t>(slots_.size());
    record.kind = static_cast<std::uint8_t>(kept.kind());
    if (const Group* group = kept.group()) {
      record.delimiter = static_cast<std::uint8_t>(group->delimiter());
    } else if (const Ident* ident = kept.ident()) {
      record.text = ident->text().data();
      record.text_len = ident->text().size();
    } else if (const Punct* punct = kept.punct()) {
      record.punct_char = static_cast<std::uint32_t>(punct->as_char());
      record.spacing = static_cast<std::uint8_t>(punct->spacing());
    } else if (const Literal* literal = kept.literal()) {
      record.text = literal->text().data();
      record.text_len = literal->text().size();
    }
    return record;
  }

  Slot* slot(std::uint32_t handle) {
    return handle == 0 || handle > slots_.size() ? nullptr : &slots_[handle - 1];
  }

  Span span(std::uint32_t handle) {
    if (handle == 0) return Span::call_site();
    const Slot* found = slot(handle);
    return found == nullptr ? Span::call_site() : found->tree.span();
  }

  // The group's first `limit` trees; those handed over before keep their
  // handles, as the Rust host keeps them.
  bool contents(std::uint32_t handle, std::size_t limit, ravelin_tree_list& out) {
    Slot* group_slot = slot(handle);
    if (group_slot == nullptr || group_slot->tree.group() == nullptr) return false;
    // For a group of five trees, limit 2 makes a batch of two. Limit 4 then copies those two
    // records and registers two more, limit 3 is served from that batch, and limit 10 adds the
    // fifth tree and sets `whole`.
    if (group_slot->contents == nullptr ||
        (!group_slot->whole && limit > group_slot->contents->size())) {
      const TokenStream prefix = group_slot->tree.group()->stream_prefix(limit);
      // A larger request fills a new batch instead of growing the old one, which could reallocate
      // and leave the core with a dangling pointer.
      Records& batch = batches_.emplace_back();
      if (group_slot->contents != nullptr) batch = *group_slot->contents;
      for (std::size_t index = batch.size(); index < prefix.size(); ++index) {
        batch.push_back(record(prefix[index]));
      }
      // `record` may have added slots, but a deque's elements stay put.
      group_slot->contents = &batch;
      group_slot->whole = prefix.size() < limit;
    }
    const Records& batch = *group_slot->contents;
    const std::size_t len = batch.size() < limit ? batch.size() : limit;
    // The batch may be longer than this request, so the length is cut to `limit`; an empty result
    // is a null pointer with length 0.
    out = ravelin_tree_list{len == 0 ? nullptr : batch.data(), len};
    return true;
  }

  // A received tree given back with another span.
  static TokenTree respanned(TokenTree tree, Span span) {
    if (const Ident* ident = tree.ident())
      return Ident::received(ident->text(), span, ident->origin());
    if (const Group* group = tree.group()) {
      Group copy = *group;
      copy.set_span(span);
      return copy;
    }
    if (const Punct* punct = tree.punct()) {
      Punct copy = *punct;
      copy.set_span(span);
      return copy;
    }
    // Idents, groups and puncts have returned by now, so the tree must be a literal.
    Literal copy = *tree.literal();
    copy.set_span(span);
    return copy;
  }

  // The stream the pre-order nodes describe, built from the last node back:
  // each tree goes on a stack, and a created group takes its children off
  // the top.
  bool build(const ravelin_node* nodes, std::size_t len) {
    std::vector<TokenTree> built;
    // The top of the stack is the earliest tree in the text, so popping restores source order. For
    // a group of `a` and `b`, the reverse walk pushes `b`, then `a`, and the group takes `a`
    // first. A count larger than the stack fails before any tree is moved.
    const auto pop = [&](std::size_t count, TokenStream& out) {
      if (count > built.size()) return false;
      for (std::size_t taken = 0; taken < count; ++taken) {
        out.push(std::move(built.back()));
        built.pop_back();
      }
      return true;
    };
    for (std::size_t index = len; index-- > 0;) {
      const ravelin_node& node = nodes[index];
      const Span node_span = span(node.span);
      // A node with an origin stands for a received tree, contents included, so its kind, text and
      // children are not read. An unknown origin fails the build, while an unknown span falls back
      // to the call site.
      if (node.origin != 0) {
        const Slot* received = slot(node.origin);
        if (received == nullptr) return false;
        built.push_back(node.span == node.origin ? received->tree
                                                 : respanned(received->tree, node_span));
        continue;
      }
      const TextView text(node.text, node.text == nullptr ? 0 : node.text_len);
      switch (node.kind) {
        case RAVELIN_KIND_GROUP: {
          TokenStream children;
          // The delimiter is range-checked before the cast to the enum, and the children must
          // already be on the stack.
          if (node.delimiter > RAVELIN_DELIMITER_NONE || !pop(node.children, children))
            return false;
          Group group(static_cast<Delimiter>(node.delimiter), std::move(children));
          group.set_span(node_span);
          built.push_back(std::move(group));
          break;
        }
        case RAVELIN_KIND_IDENT: built.push_back(Ident(Text(text), node_span)); break;
        case RAVELIN_KIND_PUNCT: {
          if (node.spacing > RAVELIN_SPACING_JOINT) return false;
          Punct punct(static_cast<char32_t>(node.punct_char), static_cast<Spacing>(node.spacing));
          punct.set_span(node_span);
          built.push_back(punct);
          break;
        }
        case RAVELIN_KIND_LITERAL:
          built.push_back(Literal::received(Text(text), node_span, kNoOrigin));
          break;
        default: return false;
      }
    }
    // What remains on the stack is the top level. Output is replaced only here, so a node rejected
    // earlier leaves the previous output in place.
    output_ = TokenStream();
    return pop(built.size(), output_);
  }

  static std::int32_t group_contents(void* context, std::uint32_t group, std::size_t limit,
                                     ravelin_tree_list* out) {
    // No exception may unwind into the caller behind the C interface, so a failed allocation, for
    // example, becomes a status.
    try {
      return static_cast<Host*>(context)->contents(group, limit, *out) ? RAVELIN_STATUS_OK
                                                                       : RAVELIN_STATUS_HOST_FAILED;
    } catch (...) {
      return RAVELIN_STATUS_HOST_FAILED;
    }
  }

  static std::int32_t emit(void* context, const ravelin_node* nodes, std::size_t len) {
    try {
      return static_cast<Host*>(context)->build(nodes, len) ? RAVELIN_STATUS_OK
                                                            : RAVELIN_STATUS_HOST_FAILED;
    } catch (...) {
      return RAVELIN_STATUS_HOST_FAILED;
    }
  }

  ravelin_host host_;
  // Slots are only ever added, so a handle stays good for the host's lifetime.
  std::deque<Slot> slots_;
  std::deque<Records> batches_;
  TokenStream output_;
};

}  // namespace

Expansion expand(const TokenStream& args, const TokenStream& item) {
  Host host;
  const Records& arg_records = host.top_level(args);
  const Records& item_records = host.top_level(item);
  // Zero-filled, so the message reads as an empty string if the core fails without writing one.
  char message[1024] = {};
  const std::int32_t status =
      ravelin_expand(&host.host(), arg_records.data(), arg_records.size(), item_records.data(),
                     item_records.size(), message, sizeof message);
  return Expansion{status, status == RAVELIN_STATUS_OK ? std::string() : std::string(message),
                   host.take_output()};
}

}  // namespace ravelin::standalone
