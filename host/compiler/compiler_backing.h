// The compiler backing: token streams from and to the Rust host's records.
#pragma once

#include "../token_stream.h"
#include "abi.h"

namespace ravelin::compiler {

// The records carry the token model's numbering as it is.
static_assert(RAVELIN_KIND_GROUP == static_cast<int>(TreeKind::Group), "");
static_assert(RAVELIN_KIND_IDENT == static_cast<int>(TreeKind::Ident), "");
static_assert(RAVELIN_KIND_PUNCT == static_cast<int>(TreeKind::Punct), "");
static_assert(RAVELIN_KIND_LITERAL == static_cast<int>(TreeKind::Literal), "");
static_assert(RAVELIN_DELIMITER_PARENTHESIS == static_cast<int>(Delimiter::Parenthesis), "");
static_assert(RAVELIN_DELIMITER_BRACE == static_cast<int>(Delimiter::Brace), "");
static_assert(RAVELIN_DELIMITER_BRACKET == static_cast<int>(Delimiter::Bracket), "");
static_assert(RAVELIN_DELIMITER_NONE == static_cast<int>(Delimiter::None), "");
static_assert(RAVELIN_SPACING_ALONE == static_cast<int>(Spacing::Alone), "");
static_assert(RAVELIN_SPACING_JOINT == static_cast<int>(Spacing::Joint), "");

// The core cannot go on; `what` says why.
class Failure {
 public:
  explicit Failure(Text message) : message_(std::move(message)) {}
  const char* what() const noexcept { return message_.c_str(); }

 private:
  Text message_;
};

// A callback of the host reported failure, or the host broke the protocol.
class HostError : public Failure {
 public:
  using Failure::Failure;
};

// Where each received handle was received: the group it came from, or
// kNoOrigin for the top level. The host's handles are nonzero but need not
// be dense, so they are hashed (open addressing, linear probing).
class ParentTable {
 public:
  // The parent recorded for `handle`; records `parent` first if there is none.
  Origin find_or_insert(Origin handle, Origin parent);

 private:
  void grow();

  struct Slot {
    Origin handle;  // kNoOrigin: free
    Origin parent;
  };
  List<Slot> slots_;  // a power of two in size, at most half full
  std::size_t used_ = 0;
};

// The received trees of one invocation: turns the host's records into
// trees, and fetches a group's contents from the host when the core asks.
class ReceivedTrees final : public GroupSource {
 public:
  explicit ReceivedTrees(const ravelin_host& host) : host_(host) {}
  ReceivedTrees(const ReceivedTrees&) = delete;
  ReceivedTrees& operator=(const ReceivedTrees&) = delete;

  // The top-level trees of `records`; groups among them read their contents
  // lazily.
  TokenStream stream(const ravelin_tree* records, std::size_t len) const;
  TokenStream contents(Origin group, std::size_t limit) const override;

 private:
  // The trees of `records`, which the host says are in `parent` (kNoOrigin:
  // the top level).
  TokenStream receive_all(const ravelin_tree* records, std::size_t len, Origin parent) const;

  const ravelin_host& host_;
  // A handle given in two places would let a group contain itself, and
  // looking through it would never end.
  mutable ParentTable parents_;
};

// The output as the host reads it. The nodes point into trees held here,
// so they stay valid as long as this value and the stream it was made from.
struct FlatOutput {
  List<ravelin_node> nodes;
  // The contents of created groups. Moving a stream keeps its trees, and
  // their text, where they are.
  List<TokenStream> held;
};

// `stream` in pre-order, received trees by origin, created ones by parts.
FlatOutput flatten(const TokenStream& stream);

}  // namespace ravelin::compiler
