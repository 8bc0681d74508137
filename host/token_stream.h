// The token model the expansion works on, the same over every backing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "list.h"
#include "optional.h"
#include "text.h"

namespace ravelin {

enum class Delimiter : std::uint8_t { Parenthesis = 0, Brace = 1, Bracket = 2, None = 3 };
enum class Spacing : std::uint8_t { Alone = 0, Joint = 1 };
enum class TreeKind : std::uint8_t { Group = 0, Ident = 1, Punct = 2, Literal = 3 };

// An opaque source region. Handle 0 is always the call site; every other
// handle means whatever the backing that issued it says it means.
class Span {
 public:
  static constexpr Span call_site() { return Span(0); }
  static constexpr Span from_handle(std::uint32_t handle) { return Span(handle); }
  constexpr std::uint32_t handle() const { return handle_; }
  constexpr bool is_call_site() const { return handle_ == 0; }
  friend constexpr bool operator==(Span a, Span b) { return a.handle_ == b.handle_; }
  friend constexpr bool operator!=(Span a, Span b) { return a.handle_ != b.handle_; }

 private:
  explicit constexpr Span(std::uint32_t handle) : handle_(handle) {}
  std::uint32_t handle_;
};

// The backing's handle for a tree it handed in, or kNoOrigin for a tree made
// here. A backing gives a received tree back as the very tree it came from.
using Origin = std::uint32_t;
inline constexpr Origin kNoOrigin = 0;

class TokenStream;

namespace detail {

// One immutable stream shared by the copies of a group, with a count of
// them. Not atomic: trees stay on the thread of the expansion that made them.
// Not std::shared_ptr: see "Headers the core may include" in CONTRIBUTING.md.
class SharedStream {
 public:
  SharedStream() = default;
  explicit SharedStream(TokenStream stream);
  SharedStream(const SharedStream& other) noexcept;
  SharedStream(SharedStream&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedStream& operator=(const SharedStream& other) noexcept;
  SharedStream& operator=(SharedStream&& other) noexcept;
  ~SharedStream();

  explicit operator bool() const { return block_ != nullptr; }
  // Needs a stream.
  const TokenStream& operator*() const;

 private:
  struct Block;
  Block* block_ = nullptr;
};

}  // namespace detail

// Produces a received group's contents on request, so that a backing never
// has to hand over more than the top level of a stream.
class GroupSource {
 public:
  // At most `limit` of the group's first top-level trees.
  virtual TokenStream contents(Origin group, std::size_t limit) const = 0;

 protected:
  ~GroupSource() = default;
};

class Ident {
 public:
  // A plain identifier; `true` and `false` are accepted.
  Ident(Text text, Span span);
  static Ident received(Text text, Span span, Origin origin);

  // The display text: the name, with `r#` in front for a raw identifier.
  const Text& text() const { return text_; }
  Span span() const { return span_; }
  Origin origin() const { return origin_; }
  // True exactly when the display text equals `text` byte for byte.
  bool operator==(TextView text) const { return text_ == text; }
  bool operator!=(TextView text) const { return text_ != text; }

 private:
  Text text_;
  Span span_;
  Origin origin_ = kNoOrigin;
};

class Punct {
 public:
  // A new punctuation character, at the call site.
  Punct(char32_t ch, Spacing spacing);
  static Punct received(char32_t ch, Spacing spacing, Span span, Origin origin);

  char32_t as_char() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }
  Origin origin() const { return origin_; }

 private:
  char32_t ch_;
  Spacing spacing_;
  Span span_ = Span::call_site();
  Origin origin_ = kNoOrigin;
};

class Literal {
 public:
  // A string literal, at the call site, that the compiler reads back as
  // exactly `value`.
  static Literal string(TextView value);
  // A literal given in source form, as a backing received it.
  static Literal received(Text source, Span span, Origin origin);

  // The literal's source form, quotes, prefixes and suffix included.
  const Text& text() const { return text_; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }
  Origin origin() const { return origin_; }

 private:
  Literal(Text source, Span span, Origin origin);
  Text text_;
  Span span_;
  Origin origin_;
};

// A group moved from is one made here with no contents: its origin is gone
// with them, its delimiter and span stay.
class Group {
 public:
  // A new group around `stream`, at the call site.
  Group(Delimiter delimiter, TokenStream stream);
  Group(const Group& other) = default;
  Group(Group&& other) noexcept;
  Group& operator=(const Group& other) = default;
  Group& operator=(Group&& other) noexcept;
  ~Group() = default;
  // A received group whose contents are already at hand.
  static Group received(Delimiter delimiter, TokenStream stream, Span span, Origin origin);
  // A received group whose contents `source` produces when asked.
  static Group received_lazy(Delimiter delimiter, Span span, Origin origin,
                             const GroupSource& source);

  Delimiter delimiter() const { return delimiter_; }
  // A copy of the contents.
  TokenStream stream() const;
  // A copy of at most `limit` of the first trees: all that a lazy backing
  // hands over, however long the group is.
  TokenStream stream_prefix(std::size_t limit) const;
  // The span from the opening to the closing delimiter.
  Span span() const { return span_; }
  // Sets the opening, closing and whole span alike.
  void set_span(Span span) { span_ = span; }
  Origin origin() const { return origin_; }

 private:
  Group(Delimiter delimiter, detail::SharedStream stream, Span span, Origin origin,
        const GroupSource* source);
  Delimiter delimiter_ = Delimiter::None;
  detail::SharedStream stream_;  // empty while the source holds it
  Span span_ = Span::call_site();
  Origin origin_ = kNoOrigin;
  const GroupSource* source_ = nullptr;
};

class TokenTree {
 public:
  TokenTree(Group group) : kind_(TreeKind::Group), group_(std::move(group)) {}
  TokenTree(Ident ident) : kind_(TreeKind::Ident), ident_(std::move(ident)) {}
  TokenTree(Punct punct) : kind_(TreeKind::Punct), punct_(punct) {}
  TokenTree(Literal literal) : kind_(TreeKind::Literal), literal_(std::move(literal)) {}
  TokenTree(const TokenTree& other);
  TokenTree(TokenTree&& other) noexcept;
  TokenTree& operator=(const TokenTree& other);
  TokenTree& operator=(TokenTree&& other) noexcept;
  ~TokenTree();

  TreeKind kind() const { return kind_; }
  Span span() const;
  Origin origin() const;

  // The tree as that kind, or null when it is another kind.
  const Group* group() const { return kind_ == TreeKind::Group ? &group_ : nullptr; }
  const Ident* ident() const { return kind_ == TreeKind::Ident ? &ident_ : nullptr; }
  const Punct* punct() const { return kind_ == TreeKind::Punct ? &punct_ : nullptr; }
  const Literal* literal() const { return kind_ == TreeKind::Literal ? &literal_ : nullptr; }

  // True for a group with this delimiter, or a punct with this character.
  bool is_group(Delimiter delimiter) const;
  bool is_punct(char32_t ch) const;

 private:
  // A tagged union, not std::variant (see "Headers the core may include" in
  // CONTRIBUTING.md); its members are built and destroyed only through these.
  void construct_from(const TokenTree& other);
  void construct_from(TokenTree&& other) noexcept;
  void destroy() noexcept;

  TreeKind kind_;
  union {
    Group group_;
    Ident ident_;
    Punct punct_;
    Literal literal_;
  };
};

class TokenStream {
 public:
  TokenStream() = default;

  void push(const TokenTree& tree) { trees_.push_back(tree); }
  void push(TokenTree&& tree) { trees_.push_back(std::move(tree)); }
  // Appends every tree of `other`, flat; `other` may be this stream.
  void extend(const TokenStream& other);
  void extend(TokenStream&& other);

  bool empty() const { return trees_.empty(); }
  std::size_t size() const { return trees_.size(); }
  const TokenTree& operator[](std::size_t index) const { return trees_[index]; }
  const TokenTree* begin() const { return trees_.begin(); }
  const TokenTree* end() const { return trees_.end(); }

 private:
  friend class TreeCursor;
  List<TokenTree> trees_;
};

// Walks the top-level trees of a stream it owns, one tree of look-ahead.
class TreeCursor {
 public:
  explicit TreeCursor(TokenStream stream) : trees_(std::move(stream.trees_)) {}

  // The next tree without consuming it, or null at the end.
  const TokenTree* peek() const { return next_ < trees_.size() ? &trees_[next_] : nullptr; }
  // Consumes the next tree; empty at the end.
  Optional<TokenTree> take();
  // How many trees are left.
  std::size_t remaining() const { return trees_.size() - next_; }

 private:
  List<TokenTree> trees_;
  std::size_t next_ = 0;
};

}  // namespace ravelin
