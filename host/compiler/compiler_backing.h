// The compiler backing: token streams from and to the Rust host's records.
#pragma once

#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "../token_stream.h"
#include "abi.h"

namespace ravelin::compiler {

// A callback of the host reported failure, or the host broke the protocol.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  // Where each handle was received. A handle given in two places would let a
  // group contain itself, and looking through it would never end.
  mutable std::unordered_map<Origin, Origin> parents_;
};

// The output as the host reads it. The nodes point into trees held here,
// so they stay valid as long as this value and the stream it was made from.
struct FlatOutput {
  std::vector<ravelin_node> nodes;
  std::deque<TokenStream> held;
};

// `stream` in pre-order, received trees by origin, created ones by parts.
FlatOutput flatten(const TokenStream& stream);

}  // namespace ravelin::compiler
