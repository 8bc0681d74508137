// Operations of the token model that do not depend on a backing.
#include "token_stream.h"

#include <new>
#include <utility>

#include "utf8.h"

namespace ravelin {
namespace {

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// `\u{HEX}`, lowercase digits without leading zeros.
void append_unicode_escape(Text& out, char32_t code) {
  out += "\\u{";
  append_digits(out, code, 16);
  out += '}';
}

// The source form of a string literal whose value is `value`.
Text quote(TextView value) {
  Text out;
  // Room for the bytes and both quotes; escapes may make the text grow beyond it.
  out.reserve(value.size() + 2);
  out += '"';
  for (std::size_t index = 0; index < value.size();) {
    // A malformed byte cannot stand in a literal; it reads as U+FFFD.
    char32_t code = 0xFFFD;
    // After a failed decode the loop steps over one byte itself, so malformed input cannot stall
    // it.
    if (!detail::decode_utf8(value, index, code)) ++index;
    switch (code) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (is_control(code)) {
          append_unicode_escape(out, code);
        } else {
          detail::append_utf8(out, code);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

Ident::Ident(Text text, Span span) : text_(std::move(text)), span_(span) {}

Ident Ident::received(Text text, Span span, Origin origin) {
  Ident ident(std::move(text), span);
  ident.origin_ = origin;
  return ident;
}

Punct::Punct(char32_t ch, Spacing spacing) : ch_(ch), spacing_(spacing) {}

Punct Punct::received(char32_t ch, Spacing spacing, Span span, Origin origin) {
  Punct punct(ch, spacing);
  punct.span_ = span;
  punct.origin_ = origin;
  return punct;
}

Literal::Literal(Text source, Span span, Origin origin)
    : text_(std::move(source)), span_(span), origin_(origin) {}

Literal Literal::string(TextView value) {
  // The value is escaped here, whereas `received` takes text that is already in source form: the
  // three characters `a"b` become the six of `"a\"b"`.
  return Literal(quote(value), Span::call_site(), kNoOrigin);
}

Literal Literal::received(Text source, Span span, Origin origin) {
  return Literal(std::move(source), span, origin);
}

namespace detail {

// One stream shared by several handles. It is const because a change through one handle would show
// through the others. The count is a plain integer, so handles to the same block must not be
// copied or dropped on different threads at once.
struct SharedStream::Block {
  std::size_t count;
  const TokenStream stream;
};

SharedStream::SharedStream(TokenStream stream) : block_(new Block{1, std::move(stream)}) {}

SharedStream::SharedStream(const SharedStream& other) noexcept : block_(other.block_) {
  if (block_ != nullptr) ++block_->count;
}

SharedStream& SharedStream::operator=(const SharedStream& other) noexcept {
  // The local copy raises the count before the old block is dropped. That keeps the incoming block
  // alive under self-assignment (1, 2, then back to 1), and also when `other` sits somewhere
  // inside the block being released.
  SharedStream copy(other);
  return *this = std::move(copy);
}

SharedStream& SharedStream::operator=(SharedStream&& other) noexcept {
  // Without this test a self-move would clear its own pointer and give up its share of the block.
  if (this == &other) return *this;
  Block* const old = block_;
  block_ = other.block_;
  other.block_ = nullptr;
  // Dropped last, once both handles are in their final state, since the delete runs the
  // destructors of the trees inside.
  if (old != nullptr && --old->count == 0) delete old;
  return *this;
}

// Deleting a block destroys its trees, and groups among them drop their own blocks in turn, so the
// stack used grows with the nesting depth.
SharedStream::~SharedStream() {
  if (block_ != nullptr && --block_->count == 0) delete block_;
}

const TokenStream& SharedStream::operator*() const {
  // A default-made or moved-from handle has no block, so callers test the handle first, as
  // `Group::stream` does.
  RAVELIN_ASSERT(block_ != nullptr);
  return block_->stream;
}

}  // namespace detail

Group::Group(Delimiter delimiter, detail::SharedStream stream, Span span, Origin origin,
             const GroupSource* source)
    : delimiter_(delimiter),
      stream_(std::move(stream)),
      span_(span),
      origin_(origin),
      source_(source) {}

// The group moved from loses its stream, origin and source, so its `stream` then returns an empty
// stream instead of asking the source about an origin it gave away. Its delimiter and span stay.
Group::Group(Group&& other) noexcept
    : delimiter_(other.delimiter_),
      stream_(std::move(other.stream_)),
      span_(other.span_),
      origin_(std::exchange(other.origin_, kNoOrigin)),
      source_(std::exchange(other.source_, nullptr)) {}

Group& Group::operator=(Group&& other) noexcept {
  if (this != &other) {
    delimiter_ = other.delimiter_;
    stream_ = std::move(other.stream_);
    span_ = other.span_;
    origin_ = std::exchange(other.origin_, kNoOrigin);
    source_ = std::exchange(other.source_, nullptr);
  }
  return *this;
}

Group::Group(Delimiter delimiter, TokenStream stream)
    : Group(delimiter, detail::SharedStream(std::move(stream)), Span::call_site(), kNoOrigin,
            nullptr) {}

Group Group::received(Delimiter delimiter, TokenStream stream, Span span, Origin origin) {
  return Group(delimiter, detail::SharedStream(std::move(stream)), span, origin, nullptr);
}

// The empty handle marks the contents as not held here. The group keeps the address of `source`,
// which must therefore outlive the group and its copies.
Group Group::received_lazy(Delimiter delimiter, Span span, Origin origin,
                           const GroupSource& source) {
  return Group(delimiter, detail::SharedStream(), span, origin, &source);
}

// Contents come from the held stream if there is one, otherwise from the source, and are empty
// when there is neither. What the source returns is not stored, so a lazy group asks again on
// every call; the largest `std::size_t` stands for no limit.
TokenStream Group::stream() const {
  if (stream_) return *stream_;
  if (source_ == nullptr) return TokenStream();
  return source_->contents(origin_, static_cast<std::size_t>(-1));
}

TokenStream Group::stream_prefix(std::size_t limit) const {
  if (!stream_) {
    if (source_ == nullptr) return TokenStream();
    // The limit is passed on, so the source can stop early instead of having a full result cut
    // down.
    return source_->contents(origin_, limit);
  }
  const TokenStream& contents = *stream_;
  TokenStream prefix;
  // With 5 trees and a limit of 2 the first 2 are copied; a limit above 5 gives all 5.
  for (std::size_t index = 0; index < contents.size() && index < limit; ++index) {
    prefix.push(contents[index]);
  }
  return prefix;
}

// Builds the member that `other.kind_` names in raw storage, so no member may be alive here when
// it is called. `kind_` is set last, after the construction that may throw.
void TokenTree::construct_from(const TokenTree& other) {
  switch (other.kind_) {
    case TreeKind::Group: new (&group_) Group(other.group_); break;
    case TreeKind::Ident: new (&ident_) Ident(other.ident_); break;
    case TreeKind::Punct: new (&punct_) Punct(other.punct_); break;
    case TreeKind::Literal: new (&literal_) Literal(other.literal_); break;
  }
  kind_ = other.kind_;
}

void TokenTree::construct_from(TokenTree&& other) noexcept {
  switch (other.kind_) {
    case TreeKind::Group: new (&group_) Group(std::move(other.group_)); break;
    case TreeKind::Ident: new (&ident_) Ident(std::move(other.ident_)); break;
    case TreeKind::Punct: new (&punct_) Punct(other.punct_); break;
    case TreeKind::Literal: new (&literal_) Literal(std::move(other.literal_)); break;
  }
  kind_ = other.kind_;
}

// Ends the live member but leaves `kind_` as it was. The storage must be filled again before the
// tree is used or destroyed, as move assignment does at once.
void TokenTree::destroy() noexcept {
  switch (kind_) {
    case TreeKind::Group: group_.~Group(); break;
    case TreeKind::Ident: ident_.~Ident(); break;
    case TreeKind::Punct: punct_.~Punct(); break;
    case TreeKind::Literal: literal_.~Literal(); break;
  }
}

TokenTree::TokenTree(const TokenTree& other) { construct_from(other); }

TokenTree::TokenTree(TokenTree&& other) noexcept { construct_from(std::move(other)); }

TokenTree& TokenTree::operator=(const TokenTree& other) {
  // The copy may throw; only then is this tree replaced.
  if (this != &other) *this = TokenTree(other);
  return *this;
}

TokenTree& TokenTree::operator=(TokenTree&& other) noexcept {
  if (this != &other) {
    // The two trees may be of different kinds, so the old member is destroyed and a new one built,
    // not assigned. Nothing may throw between the two steps, or the destructor would later run on
    // a dead member.
    destroy();
    construct_from(std::move(other));
  }
  return *this;
}

TokenTree::~TokenTree() { destroy(); }

Span TokenTree::span() const {
  switch (kind_) {
    case TreeKind::Group: return group_.span();
    case TreeKind::Ident: return ident_.span();
    case TreeKind::Punct: return punct_.span();
    // Literals are answered after the switch, so the function has a return on every path.
    case TreeKind::Literal: break;
  }
  return literal_.span();
}

Origin TokenTree::origin() const {
  switch (kind_) {
    case TreeKind::Group: return group_.origin();
    case TreeKind::Ident: return ident_.origin();
    case TreeKind::Punct: return punct_.origin();
    case TreeKind::Literal: break;
  }
  return literal_.origin();
}

bool TokenTree::is_group(Delimiter delimiter) const {
  const Group* group = this->group();
  return group != nullptr && group->delimiter() == delimiter;
}

bool TokenTree::is_punct(char32_t ch) const {
  const Punct* punct = this->punct();
  return punct != nullptr && punct->as_char() == ch;
}

void TokenStream::extend(const TokenStream& other) {
  // The room is reserved before the loop, which matters when `other` is this same stream: the loop
  // then reads from the list it appends to.
  trees_.reserve(trees_.size() + other.trees_.size());
  for (const TokenTree& tree : other.trees_) trees_.push_back(tree);
}

void TokenStream::extend(TokenStream&& other) {
  // Moving the trees out of the list they are appended to would lose them.
  if (&other == this) {
    // The cast picks the copying overload, so a stream of `a b` extended with itself becomes `a b
    // a b`.
    extend(static_cast<const TokenStream&>(other));
    return;
  }
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  trees_.reserve(trees_.size() + other.trees_.size());
  for (TokenTree& tree : other.trees_) trees_.push_back(std::move(tree));
  // The loop leaves moved-from trees behind, and clearing removes them from `other`.
  other.trees_.clear();
}

// Moves the next tree out and steps past it, so a tree is handed over once. At the end the
// position stays put, and further calls keep returning an empty result.
Optional<TokenTree> TreeCursor::take() {
  if (next_ >= trees_.size()) return Optional<TokenTree>();
  return std::move(trees_[next_++]);
}

}  // namespace ravelin
