// Fuzz target: token trees built straight from the bytes, not lexed, handed to
// the C entry by a fake host as the Rust host would hand them: every
// delimiter including invisible groups, every spacing, raw identifiers, any
// text, empty groups, nesting tens of thousands deep. Escapes in the bytes
// also make the host hostile: malformed records, callbacks that fail, answers
// longer than asked or taken from another group.
//
// Properties: an honest host always gets status OK, one emit, and exactly the
// output the rules give; the core fetches only what it must (bracket groups
// of the item, invisible groups, the body); a hostile host gets status OK or a
// host failure with its message, and never a hang or a crash; the same input
// gives the same result twice.
//
// The bytes, read left to right (whitespace skipped):
//   NUL                the arguments end and the item begins
//   word               an identifier: [A-Za-z_][A-Za-z0-9_]*
//   ~word              a raw identifier `r#word`
//   digits, "..."      a literal, its text as written
//   ( [ { <            opens a group: parenthesis, bracket, brace, invisible
//   ) ] } >            closes the innermost group
//   punctuation        a punct, Joint when punctuation follows at once
//   \D d n             opens 2^(n%16) + n/16 groups of delimiter d%4, one in another
//   \Z                 closes every open group
//   \T n bytes         an identifier of any n bytes
//   \L n bytes         a literal of any n bytes
//   \P b0 b1 b2 b3 s   a punct of any 32-bit character, Joint when s is odd
//   \C w               breaks the record of the last tree (w%3: no handle,
//                      unknown kind, bad delimiter/spacing/text for its kind)
//   \F n s             callback call n (contents or emit, from 1) fails with status s
//   \G n g             the group of contents call n is answered, then and
//                      whenever asked again, with group g's trees
//   \N n               contents call n is answered with a length but no trees
//   \M                 every answer holds the whole group, whatever the limit
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/expected_expansion.h"
#include "host/compiler/abi.h"

namespace {

using ravelin::Delimiter;
using ravelin::Group;
using ravelin::Ident;
using ravelin::Literal;
using ravelin::Origin;
using ravelin::Punct;
using ravelin::Spacing;
using ravelin::Span;
using ravelin::TokenStream;
using ravelin::TokenTree;

[[noreturn]] void violated(const char* property, const std::string& detail) {
  std::fprintf(stderr, "property violated: %s\n%s\n", property, detail.c_str());
  std::abort();
}

constexpr std::size_t kMaxTrees = 1 << 15;
constexpr std::uint8_t kNoCorruption = 0xFF;

struct Node {
  std::uint8_t kind = RAVELIN_KIND_IDENT;
  std::uint8_t delimiter = 0;
  std::uint8_t spacing = 0;
  std::uint32_t punct_char = 0;
  std::string text;
  std::vector<std::uint32_t> children;  // indices into the forest
  std::uint8_t corruption = kNoCorruption;
};

// What the bytes ask of the host.
struct Plan {
  std::size_t fail_call = 0;  // 0: none
  std::int32_t fail_status = RAVELIN_STATUS_HOST_FAILED;
  std::size_t lie_call = 0;
  std::size_t lie_group = 0;
  std::size_t null_call = 0;
  bool more_than_asked = false;
};

// The trees: node i has handle i + 1.
struct Forest {
  std::vector<Node> nodes;
  std::vector<std::uint32_t> args, item;
  std::vector<std::uint32_t> groups;
  Plan plan;
};

bool is_word_start(std::uint8_t c) { return std::isalpha(c) || c == '_'; }
bool is_word(std::uint8_t c) { return std::isalnum(c) || c == '_'; }
bool is_punct_char(std::uint8_t c) {
  return c != 0 && std::strchr("!#$%&*+,-./:;=?@^|'", c) != nullptr;
}

constexpr char kOpeners[] = "({[<";

class Decoder {
 public:
  Decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  Forest decode() {
    while (at_ < size_ && forest_.nodes.size() < kMaxTrees) step();
    return std::move(forest_);
  }

 private:
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  std::vector<std::uint32_t>& level() {
    if (!open_.empty()) return forest_.nodes[open_.back()].children;
    return in_item_ ? forest_.item : forest_.args;
  }

  void add(Node node) {
    const auto index = static_cast<std::uint32_t>(forest_.nodes.size());
    const bool group = node.kind == RAVELIN_KIND_GROUP;
    level().push_back(index);
    forest_.nodes.push_back(std::move(node));
    if (group) {
      forest_.groups.push_back(index);
      open_.push_back(index);
    }
  }

  void group(std::uint8_t delimiter) {
    Node node;
    node.kind = RAVELIN_KIND_GROUP;
    node.delimiter = delimiter;
    add(std::move(node));
  }

  void text_node(std::uint8_t kind, std::string text) {
    Node node;
    node.kind = kind;
    node.text = std::move(text);
    add(std::move(node));
  }

  std::string word() {
    const std::size_t start = at_;
    while (at_ < size_ && is_word(data_[at_])) ++at_;
    return std::string(reinterpret_cast<const char*>(data_ + start), at_ - start);
  }

  std::string counted() {
    const std::size_t length = byte();
    const std::size_t start = at_;
    at_ = std::min(size_, at_ + length);
    return std::string(reinterpret_cast<const char*>(data_ + start), at_ - start);
  }

  void step() {
    const std::uint8_t c = data_[at_];
    if (c == 0) {
      ++at_;
      if (!in_item_) open_.clear();
      in_item_ = true;
    } else if (c == ' ' || c == '\n' || c == '\t') {
      ++at_;
    } else if (is_word_start(c)) {
      text_node(RAVELIN_KIND_IDENT, word());
    } else if (c == '~') {
      ++at_;
      text_node(RAVELIN_KIND_IDENT, "r#" + word());
    } else if (std::isdigit(c)) {
      text_node(RAVELIN_KIND_LITERAL, word());
    } else if (c == '"') {
      std::size_t stop = at_ + 1;
      while (stop < size_ && data_[stop] != '"') ++stop;
      stop = std::min(size_, stop + 1);
      text_node(RAVELIN_KIND_LITERAL,
                std::string(reinterpret_cast<const char*>(data_ + at_), stop - at_));
      at_ = stop;
    } else if (const char* open = std::strchr(kOpeners, c)) {
      ++at_;
      static const std::uint8_t kDelimiters[] = {RAVELIN_DELIMITER_PARENTHESIS,
                                                 RAVELIN_DELIMITER_BRACE, RAVELIN_DELIMITER_BRACKET,
                                                 RAVELIN_DELIMITER_NONE};
      group(kDelimiters[open - kOpeners]);
    } else if (std::strchr(")}]>", c)) {
      ++at_;
      if (!open_.empty()) open_.pop_back();
    } else if (c == '\\') {
      ++at_;
      escape(byte());
    } else {
      ++at_;
      Node node;
      node.kind = RAVELIN_KIND_PUNCT;
      node.punct_char = c;
      node.spacing = is_punct_char(c) && at_ < size_ && is_punct_char(data_[at_])
                         ? RAVELIN_SPACING_JOINT
                         : RAVELIN_SPACING_ALONE;
      add(std::move(node));
    }
  }

  void escape(std::uint8_t op) {
    switch (op) {
      case 'D': {
        // Depths spread over powers of two: half of them 256 or less.
        const std::uint8_t delimiter = byte() % 4;
        const std::size_t n = byte();
        const std::size_t depth = (std::size_t{1} << (n % 16)) + n / 16;
        for (std::size_t n = 0; n < depth && forest_.nodes.size() < kMaxTrees; ++n) {
          group(delimiter);
        }
        break;
      }
      case 'Z': open_.clear(); break;
      case 'T': text_node(RAVELIN_KIND_IDENT, counted()); break;
      case 'L': text_node(RAVELIN_KIND_LITERAL, counted()); break;
      case 'P': {
        Node node;
        node.kind = RAVELIN_KIND_PUNCT;
        for (int k = 0; k < 4; ++k) node.punct_char = (node.punct_char << 8) | byte();
        node.spacing = byte() & 1;
        add(std::move(node));
        break;
      }
      case 'C': {
        const std::uint8_t how = byte() % 3;
        if (!forest_.nodes.empty()) forest_.nodes.back().corruption = how;
        break;
      }
      case 'F':
        forest_.plan.fail_call = byte();
        forest_.plan.fail_status = static_cast<std::int8_t>(byte());
        if (forest_.plan.fail_status == RAVELIN_STATUS_OK) {
          forest_.plan.fail_status = RAVELIN_STATUS_HOST_FAILED;
        }
        break;
      case 'G':
        forest_.plan.lie_call = byte();
        forest_.plan.lie_group = byte();
        break;
      case 'N': forest_.plan.null_call = byte(); break;
      case 'M': forest_.plan.more_than_asked = true; break;
      default: break;
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool in_item_ = false;
  std::vector<std::uint32_t> open_;
  Forest forest_;
};

std::uint32_t handle_of(std::uint32_t index) { return index + 1; }

// The record of node `index`, broken as the bytes asked.
ravelin_tree record_of(const Forest& forest, std::uint32_t index) {
  const Node& node = forest.nodes[index];
  ravelin_tree record{};
  record.handle = handle_of(index);
  record.kind = node.kind;
  record.delimiter = node.delimiter;
  record.spacing = node.spacing;
  record.punct_char = node.punct_char;
  if (node.kind == RAVELIN_KIND_IDENT || node.kind == RAVELIN_KIND_LITERAL) {
    record.text = node.text.data();
    record.text_len = node.text.size();
  }
  switch (node.corruption) {
    case 0: record.handle = 0; break;
    case 1: record.kind = static_cast<std::uint8_t>(4 + index % 200); break;
    case 2:
      if (node.kind == RAVELIN_KIND_GROUP) {
        record.delimiter = static_cast<std::uint8_t>(4 + index % 200);
      } else if (node.kind == RAVELIN_KIND_PUNCT) {
        record.spacing = static_cast<std::uint8_t>(2 + index % 200);
      } else {
        record.text = nullptr;
        record.text_len = 1 + index % 7;
      }
      break;
    default: break;
  }
  return record;
}

// Plays the Rust host over a forest, and notes everything the core did.
class FakeHost {
 public:
  explicit FakeHost(const Forest& forest) : forest_(forest) {
    host_ = {this, &FakeHost::group_contents, &FakeHost::emit};
    lists_.resize(forest.nodes.size());
    for (std::uint32_t group : forest.groups) {
      for (std::uint32_t child : forest.nodes[group].children) {
        lists_[group].push_back(record_of(forest, child));
      }
    }
    for (std::uint32_t index : forest.args) args_.push_back(record_of(forest, index));
    for (std::uint32_t index : forest.item) item_.push_back(record_of(forest, index));
  }

  int32_t expand() {
    cross(forest_.args, forest_.args.size());
    cross(forest_.item, forest_.item.size());
    std::memset(message_, 'x', sizeof message_);
    return ravelin_expand(&host_, args_.data(), args_.size(), item_.data(), item_.size(), message_,
                          sizeof message_);
  }

  const char* message() const { return message_; }
  bool message_terminated() const { return std::memchr(message_, 0, sizeof message_) != nullptr; }
  // Whether the host broke the protocol in a way the core must notice, or
  // reported a failure.
  bool noticeable_fault() const { return failed_ || broken_crossed_ || too_many_ || null_list_; }
  bool lied() const { return lied_; }
  bool asked_unknown_group() const { return unknown_group_; }
  bool failed() const { return failed_; }
  std::size_t emits() const { return emits_; }
  const std::string& emitted() const { return emitted_; }
  const std::vector<ravelin_node>& nodes() const { return nodes_; }
  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<std::uint32_t>& requested() const { return requested_; }
  bool has_crossed(std::uint32_t handle) const {
    return handle != 0 && handle <= forest_.nodes.size() && crossed_[handle - 1];
  }

 private:
  void cross(const std::vector<std::uint32_t>& indices, std::size_t count) {
    crossed_.resize(forest_.nodes.size());
    for (std::size_t k = 0; k < count && k < indices.size(); ++k) {
      crossed_[indices[k]] = true;
      if (forest_.nodes[indices[k]].corruption != kNoCorruption) broken_crossed_ = true;
    }
  }

  bool fails_now() {
    ++calls_;
    if (calls_ != forest_.plan.fail_call) return false;
    failed_ = true;
    return true;
  }

  static int32_t group_contents(void* context, std::uint32_t group, std::size_t limit,
                                ravelin_tree_list* out) {
    auto& self = *static_cast<FakeHost*>(context);
    self.requested_.push_back(group);
    ++self.contents_calls_;
    if (self.fails_now()) return self.forest_.plan.fail_status;
    if (group == 0 || group > self.forest_.nodes.size() ||
        self.forest_.nodes[group - 1].kind != RAVELIN_KIND_GROUP) {
      self.unknown_group_ = true;
      return RAVELIN_STATUS_HOST_FAILED;
    }
    if (self.contents_calls_ == self.forest_.plan.null_call) {
      self.null_list_ = true;
      *out = {nullptr, 1 + limit % 3};
      return RAVELIN_STATUS_OK;
    }
    std::uint32_t answered = group - 1;
    if (self.contents_calls_ == self.forest_.plan.lie_call) self.lie_target_ = group;
    if (group == self.lie_target_) {
      answered = self.forest_.groups[self.forest_.plan.lie_group % self.forest_.groups.size()];
      self.lied_ = self.lied_ || answered != group - 1;
    }
    const std::vector<ravelin_tree>& list = self.lists_[answered];
    std::size_t count = std::min(list.size(), limit);
    if (self.forest_.plan.more_than_asked && list.size() > limit) {
      count = list.size();
      self.too_many_ = true;
    }
    self.cross(self.forest_.nodes[answered].children, count);
    *out = {list.data(), count};
    return RAVELIN_STATUS_OK;
  }

  static int32_t emit(void* context, const ravelin_node* nodes, std::size_t len) {
    auto& self = *static_cast<FakeHost*>(context);
    ++self.emits_;
    if (self.fails_now()) return self.forest_.plan.fail_status;
    for (std::size_t k = 0; k < len; ++k) {
      ravelin_node node = nodes[k];
      std::string text;
      if (node.text_len != 0) {
        if (node.text == nullptr) violated("created text has data", "node " + std::to_string(k));
        text.assign(node.text, node.text_len);
      }
      node.text = nullptr;
      self.nodes_.push_back(node);
      self.texts_.push_back(text);
      self.emitted_ += std::to_string(node.origin) + "/" + std::to_string(node.span) + "/" +
                       std::to_string(node.kind) + "/" + std::to_string(node.delimiter) + "/" +
                       std::to_string(node.spacing) + "/" + std::to_string(node.punct_char) + "/" +
                       std::to_string(node.children) + "/" + text + "\n";
    }
    return RAVELIN_STATUS_OK;
  }

  const Forest& forest_;
  ravelin_host host_;
  std::vector<std::vector<ravelin_tree>> lists_;
  std::vector<ravelin_tree> args_, item_;
  std::vector<bool> crossed_;
  std::size_t calls_ = 0, contents_calls_ = 0, emits_ = 0;
  bool failed_ = false, broken_crossed_ = false, too_many_ = false, null_list_ = false;
  bool lied_ = false, unknown_group_ = false;
  std::uint32_t lie_target_ = 0;
  std::vector<std::uint32_t> requested_;
  std::vector<ravelin_node> nodes_;
  std::vector<std::string> texts_;
  std::string emitted_;
  char message_[512];
};

// The forest's trees in the token model, groups read lazily from it.
class ForestSource final : public ravelin::GroupSource {
 public:
  explicit ForestSource(const Forest& forest) : forest_(forest) {}

  TokenTree tree(std::uint32_t index, Span span) const {
    const Node& node = forest_.nodes[index];
    const Origin origin = handle_of(index);
    switch (node.kind) {
      case RAVELIN_KIND_GROUP:
        return Group::received_lazy(static_cast<Delimiter>(node.delimiter), span, origin, *this);
      case RAVELIN_KIND_PUNCT:
        return Punct::received(static_cast<char32_t>(node.punct_char),
                               static_cast<Spacing>(node.spacing), span, origin);
      case RAVELIN_KIND_LITERAL:
        return Literal::received(ravelin::to_text(node.text), span, origin);
      default: return Ident::received(ravelin::to_text(node.text), span, origin);
    }
  }

  TokenStream stream(const std::vector<std::uint32_t>& indices, std::size_t limit) const {
    TokenStream out;
    for (std::size_t k = 0; k < indices.size() && k < limit; ++k) {
      out.push(tree(indices[k], Span::from_handle(handle_of(indices[k]))));
    }
    return out;
  }

  TokenStream contents(Origin group, std::size_t limit) const override {
    return stream(forest_.nodes[group - 1].children, limit);
  }

 private:
  const Forest& forest_;
};

// The emitted nodes as a stream; received trees come from the forest.
TokenStream decode_output(const FakeHost& host, const ForestSource& source) {
  struct Open {
    Delimiter delimiter;
    Span span;
    std::uint32_t remaining;
    TokenStream trees;
  };
  std::vector<Open> open;
  TokenStream top;
  const std::vector<ravelin_node>& nodes = host.nodes();
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const ravelin_node& node = nodes[k];
    const std::string where = "node " + std::to_string(k);
    if (node.span != 0 && !host.has_crossed(node.span)) {
      violated("spans are the call site or a received tree's", where);
    }
    if (node.reserved != 0) violated("reserved is zero", where);
    const Span span = Span::from_handle(node.span);
    std::optional<TokenTree> tree;
    if (node.origin != 0) {
      if (!host.has_crossed(node.origin)) violated("origins are received trees", where);
      tree = source.tree(node.origin - 1, span);
    } else if (node.kind == RAVELIN_KIND_GROUP) {
      if (node.delimiter > RAVELIN_DELIMITER_NONE) violated("delimiters are known", where);
      if (node.children > nodes.size() - k - 1) violated("children follow their group", where);
      if (node.children > 0) {
        open.push_back({static_cast<Delimiter>(node.delimiter), span, node.children, {}});
        continue;
      }
      Group group(static_cast<Delimiter>(node.delimiter), TokenStream());
      group.set_span(span);
      tree = group;
    } else if (node.kind == RAVELIN_KIND_IDENT) {
      tree = Ident(ravelin::to_text(host.texts()[k]), span);
    } else if (node.kind == RAVELIN_KIND_PUNCT) {
      if (node.spacing > RAVELIN_SPACING_JOINT) violated("spacings are known", where);
      Punct punct(static_cast<char32_t>(node.punct_char), static_cast<Spacing>(node.spacing));
      punct.set_span(span);
      tree = punct;
    } else if (node.kind == RAVELIN_KIND_LITERAL) {
      tree = Literal::received(ravelin::to_text(host.texts()[k]), span, ravelin::kNoOrigin);
    } else {
      violated("kinds are known", where);
    }
    for (;;) {
      if (open.empty()) {
        top.push(std::move(*tree));
        break;
      }
      open.back().trees.push(std::move(*tree));
      if (--open.back().remaining > 0) break;
      Open done = std::move(open.back());
      open.pop_back();
      Group group(done.delimiter, std::move(done.trees));
      group.set_span(done.span);
      tree = group;
    }
  }
  if (!open.empty()) violated("the output closes every group", "");
  return top;
}

// The groups whose contents the core may ask for: invisible ones, the
// item's top-level brackets, and the body.
std::set<std::uint32_t> fetchable(const Forest& forest) {
  std::set<std::uint32_t> allowed;
  for (std::uint32_t index : forest.groups) {
    if (forest.nodes[index].delimiter == RAVELIN_DELIMITER_NONE) allowed.insert(handle_of(index));
  }
  for (std::uint32_t index : forest.item) {
    if (forest.nodes[index].kind == RAVELIN_KIND_GROUP &&
        forest.nodes[index].delimiter == RAVELIN_DELIMITER_BRACKET) {
      allowed.insert(handle_of(index));
    }
  }
  if (!forest.item.empty()) {
    std::uint32_t body = forest.item.back();
    while (forest.nodes[body].kind == RAVELIN_KIND_GROUP &&
           forest.nodes[body].delimiter == RAVELIN_DELIMITER_NONE &&
           forest.nodes[body].children.size() == 1) {
      body = forest.nodes[body].children[0];
    }
    allowed.insert(handle_of(body));
  }
  return allowed;
}

bool starts_with(const char* text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

bool is_host_failure_message(const char* message) {
  for (std::string_view known :
       {"malformed tree record ", "the host could not read the contents of group ",
        "the host gave more trees than asked for", "the host could not build the output",
        "tree list without data", "the host gave tree "}) {
    if (starts_with(message, known)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Forest forest = Decoder(data, size).decode();

  FakeHost host(forest);
  const int32_t status = host.expand();
  if (host.asked_unknown_group()) violated("only groups the host gave are asked for", "");

  FakeHost again(forest);
  const int32_t status_again = again.expand();
  if (status_again != status || again.emitted() != host.emitted() ||
      (status != RAVELIN_STATUS_OK && std::strcmp(again.message(), host.message()) != 0)) {
    violated("the same input gives the same result",
             std::to_string(status) + " " + host.message() + "\n" + host.emitted() + "\nthen " +
                 std::to_string(status_again) + " " + again.message() + "\n" + again.emitted());
  }

  if (status != RAVELIN_STATUS_OK) {
    if (!host.message_terminated()) violated("the message is terminated", "");
    if (status != RAVELIN_STATUS_HOST_FAILED || !is_host_failure_message(host.message())) {
      violated("a failure is the host's, with its message",
               std::to_string(status) + " " + host.message());
    }
    if (!host.noticeable_fault() && !host.lied()) {
      violated("an honest host gets status OK", host.message());
    }
    if (host.emits() > (host.failed() ? 1u : 0u)) violated("a failure emits nothing", "");
    return 0;
  }
  if (host.noticeable_fault()) {
    violated("a failed callback or a broken record is reported", host.emitted());
  }
  if (host.emits() != 1) violated("the output is emitted once", std::to_string(host.emits()));

  const ForestSource source(forest);
  const TokenStream output = decode_output(host, source);
  if (host.lied()) return 0;  // the output is made of whatever the host claimed

  const std::set<std::uint32_t> allowed = fetchable(forest);
  for (std::uint32_t group : host.requested()) {
    if (allowed.count(group) == 0) {
      violated("only brackets, invisible groups and the body are fetched",
               "group " + std::to_string(group));
    }
  }
  const ravelin::fuzz::Expectation expected =
      ravelin::fuzz::expected_expansion(source.stream(forest.args, forest.args.size()),
                                        source.stream(forest.item, forest.item.size()));
  const std::string difference = ravelin::fuzz::first_difference(
      expected.output, output, ravelin::fuzz::Comparison{true, false});
  if (!difference.empty()) {
    violated("the output is what the rules give", difference + "\n" + host.emitted());
  }
  return 0;
}
