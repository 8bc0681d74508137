// Rust source text to token streams, the way rustc hands them to a procedural macro.
#include "lexer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../utf8.h"

namespace ravelin::standalone {
namespace {

// What `Cursor::peek` gives past the end of the text: no Unicode scalar value.
constexpr char32_t kEndOfText = 0xFFFFFFFF;

bool is_whitespace(char32_t code) {
  // Pattern_White_Space, the set rustc skips between tokens.
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0x200E ||
         code == 0x200F || code == 0x2028 || code == 0x2029;
}

bool is_decimal_digit(char32_t code) { return code >= '0' && code <= '9'; }

bool is_hex_digit(char32_t code) {
  return is_decimal_digit(code) || (code >= 'a' && code <= 'f') || (code >= 'A' && code <= 'F');
}

// ASCII letters and `_`, and every character beyond ASCII but whitespace:
// the tests need identifiers, not Unicode's rules for them.
bool is_id_start(char32_t code) {
  return code == '_' || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
         (code >= 0x80 && code != kEndOfText && !is_whitespace(code));
}
bool is_id_continue(char32_t code) { return is_id_start(code) || is_decimal_digit(code); }

bool is_punct_char(char32_t code) {
  return code < 0x80 && std::string_view("=<>!~+-*/%^&|@.,;:#$?").find(static_cast<char>(code)) !=
                            std::string_view::npos;
}

std::optional<Delimiter> opening_delimiter(char32_t code) {
  switch (code) {
    case '(': return Delimiter::Parenthesis;
    case '[': return Delimiter::Bracket;
    case '{': return Delimiter::Brace;
    default: return std::nullopt;
  }
}

std::optional<Delimiter> closing_delimiter(char32_t code) {
  switch (code) {
    case ')': return Delimiter::Parenthesis;
    case ']': return Delimiter::Bracket;
    case '}': return Delimiter::Brace;
    default: return std::nullopt;
  }
}

// The delimiter's opening and closing characters, as in `()`.
const char* delimiter_pair(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return "()";
    case Delimiter::Bracket: return "[]";
    case Delimiter::Brace: return "{}";
    case Delimiter::None: break;
  }
  return "  ";
}

void append_unicode_escape(std::string& out, char32_t code) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code));
  out += escape;
}

// A character as rustc shows it in a message: printable ASCII as it is,
// anything else as `\u{..}` (or `\n`, `\t`, `\r`).
std::string shown(char32_t code) {
  std::string out;
  if (code >= 0x20 && code < 0x7F) {
    out += static_cast<char>(code);
  } else if (code == '\n') {
    out += "\\n";
  } else if (code == '\t') {
    out += "\\t";
  } else if (code == '\r') {
    out += "\\r";
  } else {
    append_unicode_escape(out, code);
  }
  return out;
}

// The byte offset of the first byte that is not part of well-formed UTF-8.
std::optional<std::size_t> find_invalid_utf8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    char32_t code = 0;
    if (!ravelin::detail::decode_utf8(text, index, code)) return index;
  }
  return std::nullopt;
}

// A place in the text, as a byte offset and as line and column.
struct Mark {
  std::size_t offset = 0;
  Position position;
};

// Reads well-formed UTF-8 one Unicode scalar value at a time, keeping count
// of lines and columns. Copying a cursor is cheap; look-ahead copies one.
class Cursor {
 public:
  Cursor(std::string_view text, Mark at) : text_(text), at_(at) {}

  // The character `ahead` characters on, or kEndOfText.
  char32_t peek(std::size_t ahead = 0) const {
    std::size_t offset = at_.offset;
    for (std::size_t k = 0; k < ahead && offset < text_.size(); ++k) offset += length_at(offset);
    return offset < text_.size() ? decode_at(offset) : kEndOfText;
  }

  bool at_end() const { return at_.offset >= text_.size(); }

  // Steps over one character; does nothing at the end.
  void bump() {
    if (at_end()) return;
    const char32_t code = decode_at(at_.offset);
    at_.offset += length_at(at_.offset);
    if (code == '\n') {
      ++at_.position.line;
      at_.position.column = 1;
    } else {
      ++at_.position.column;
    }
  }

  void bump(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) bump();
  }

  template <typename Predicate>
  void bump_while(Predicate predicate) {
    while (!at_end() && predicate(peek())) bump();
  }

  Mark mark() const { return at_; }
  Position position() const { return at_.position; }
  std::size_t offset() const { return at_.offset; }
  std::string_view text_since(const Mark& start) const {
    return text_.substr(start.offset, at_.offset - start.offset);
  }

 private:
  std::size_t length_at(std::size_t offset) const {
    const auto lead = static_cast<unsigned char>(text_[offset]);
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
  }

  char32_t decode_at(std::size_t offset) const {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text_[at]); };
    const unsigned char lead = byte(offset);
    switch (length_at(offset)) {
      case 1: return lead;
      case 2: return (char32_t(lead & 0x1F) << 6) | (byte(offset + 1) & 0x3F);
      case 3:
        return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(offset + 1) & 0x3F) << 6) |
               (byte(offset + 2) & 0x3F);
      default:
        return (char32_t(lead & 0x07) << 18) | (char32_t(byte(offset + 1) & 0x3F) << 12) |
               (char32_t(byte(offset + 2) & 0x3F) << 6) | (byte(offset + 3) & 0x3F);
    }
  }

  std::string_view text_;
  Mark at_;
};

enum class CommentKind {
  NotAComment,
  Line,
  Block,
  OuterLineDoc,
  InnerLineDoc,
  OuterBlockDoc,
  InnerBlockDoc
};

// What kind of comment starts at the cursor, decided as rustc does: `////`
// and `/***` are ordinary comments, and so is `/**/`.
CommentKind comment_at(const Cursor& cursor) {
  if (cursor.peek() != '/') return CommentKind::NotAComment;
  const char32_t second = cursor.peek(1);
  const char32_t third = cursor.peek(2);
  if (second == '/') {
    if (third == '!') return CommentKind::InnerLineDoc;
    if (third == '/' && cursor.peek(3) != '/') return CommentKind::OuterLineDoc;
    return CommentKind::Line;
  }
  if (second == '*') {
    if (third == '!') return CommentKind::InnerBlockDoc;
    const char32_t fourth = cursor.peek(3);
    if (third == '*' && fourth != '*' && fourth != '/') return CommentKind::OuterBlockDoc;
    return CommentKind::Block;
  }
  return CommentKind::NotAComment;
}

// Steps over a block comment, nested ones included, from its `/*`; false when
// the text ends first.
bool skip_block_comment(Cursor& cursor) {
  cursor.bump(2);
  std::size_t depth = 1;
  while (!cursor.at_end()) {
    const char32_t code = cursor.peek();
    if (code == '/' && cursor.peek(1) == '*') {
      cursor.bump(2);
      ++depth;
    } else if (code == '*' && cursor.peek(1) == '/') {
      cursor.bump(2);
      if (--depth == 0) return true;
    } else {
      cursor.bump();
    }
  }
  return false;
}

// Steps over whitespace and comments that are not doc comments. Gives the
// start of a block comment that the text ends inside, if one does.
std::optional<Position> skip_trivia(Cursor& cursor) {
  while (!cursor.at_end()) {
    if (is_whitespace(cursor.peek())) {
      cursor.bump();
      continue;
    }
    const CommentKind kind = comment_at(cursor);
    if (kind == CommentKind::Line) {
      cursor.bump_while([](char32_t code) { return code != '\n'; });
    } else if (kind == CommentKind::Block) {
      const Position start = cursor.position();
      if (!skip_block_comment(cursor)) return start;
    } else {
      break;
    }
  }
  return std::nullopt;
}

// A doc comment's text as rustc hands it to a macro: a string literal, with
// quotes, backslashes and ASCII controls escaped as `char::escape_debug`
// escapes them. Beyond ASCII every character stays as it is, where
// `escape_debug` would escape the unprintable ones.
std::string doc_literal(std::string_view text) {
  std::string out = "\"";
  for (Cursor at(text, {}); !at.at_end(); at.bump()) {
    const char32_t code = at.peek();
    switch (code) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\':
      case '"':
      case '\'':
        out += '\\';
        out += static_cast<char>(code);
        break;
      default:
        if (code < 0x20 || code == 0x7F) {
          append_unicode_escape(out, code);
        } else {
          ravelin::detail::append_utf8(out, code);
        }
    }
  }
  return out + "\"";
}

// The kinds of quoted literal, for their names in messages.
enum class QuotedKind { Char, Byte, String, ByteString, RawString, RawByteString };

const char* literal_noun(QuotedKind kind) {
  switch (kind) {
    case QuotedKind::Char: return "character literal";
    case QuotedKind::Byte: return "byte literal";
    case QuotedKind::String: return "string literal";
    case QuotedKind::ByteString: return "byte string literal";
    case QuotedKind::RawString: return "raw string literal";
    case QuotedKind::RawByteString: return "raw byte string literal";
  }
  return "literal";
}

class Lexer {
 public:
  Lexer(std::string_view source, SourceMap& map)
      : source_(source), map_(map), cursor_(source, {}) {}

  std::variant<TokenStream, LexError> run();

 private:
  // Each rule reads one token or group boundary at the cursor and appends what
  // it made to `out`; false means `error_` holds what went wrong.
  bool token_tree_leaf(TokenStream& out);
  bool doc_comment(CommentKind kind, TokenStream& out);
  bool punct(TokenStream& out);
  bool quote_mark(TokenStream& out);
  bool lifetime(const Mark& start, TokenStream& out);
  bool identifier_or_prefixed_literal(TokenStream& out);
  bool raw_identifier(TokenStream& out);
  bool number(TokenStream& out);
  bool single_quoted(const Mark& start, std::size_t prefix, QuotedKind kind, TokenStream& out);
  bool double_quoted(const Mark& start, std::size_t prefix, QuotedKind kind, TokenStream& out);
  bool raw_string(const Mark& start, std::size_t prefix, QuotedKind kind, TokenStream& out);

  // Steps over a literal's suffix, if it has one.
  void literal_suffix() {
    if (is_id_start(cursor_.peek())) cursor_.bump_while(is_id_continue);
  }
  bool starts_lifetime(Cursor at_quote) const;
  Span span_since(const Mark& start) {
    return map_.add(Region{start.position, cursor_.position()});
  }
  void push_literal(const Mark& start, TokenStream& out) {
    const Span span = span_since(start);
    out.push(Literal::received(to_text(cursor_.text_since(start)), span, span.handle()));
  }
  bool fail(std::string message, Position at) {
    error_ = LexError{std::move(message), at};
    return false;
  }

  std::string_view source_;
  SourceMap& map_;
  Cursor cursor_;
  std::optional<LexError> error_;
};

// A group whose closing delimiter is still to come.
struct OpenGroup {
  Delimiter delimiter;
  Mark start;
  TokenStream trees;
};

std::variant<TokenStream, LexError> Lexer::run() {
  if (const std::optional<std::size_t> invalid = find_invalid_utf8(source_)) {
    // Count the position over the well-formed text in front of the bad byte.
    Cursor before(source_.substr(0, *invalid), {});
    before.bump_while([](char32_t) { return true; });
    return LexError{"invalid utf-8 in source text", before.position()};
  }
  // A shebang line is not skipped: printed text that starts with `#!` must
  // lex back to those two puncts.

  // The stack of open groups replaces recursion, so no input can exhaust the
  // call stack here; the depth limit protects whoever walks the result.
  TokenStream top;
  std::vector<OpenGroup> open;
  const auto innermost = [&]() -> TokenStream& { return open.empty() ? top : open.back().trees; };
  while (true) {
    if (const std::optional<Position> unterminated = skip_trivia(cursor_)) {
      return LexError{"unterminated block comment", *unterminated};
    }
    if (cursor_.at_end()) break;
    const char32_t code = cursor_.peek();
    if (const std::optional<Delimiter> delimiter = opening_delimiter(code)) {
      if (open.size() == kMaxNestingDepth) {
        return LexError{
            "delimiters nested deeper than " + std::to_string(kMaxNestingDepth) + " levels",
            cursor_.position()};
      }
      open.push_back(OpenGroup{*delimiter, cursor_.mark(), TokenStream()});
      cursor_.bump();
    } else if (const std::optional<Delimiter> closing = closing_delimiter(code)) {
      if (open.empty()) {
        return LexError{"unexpected closing delimiter: `" + shown(code) + "`", cursor_.position()};
      }
      if (open.back().delimiter != *closing) {
        const Position opened = open.back().start.position;
        const char* pair = delimiter_pair(open.back().delimiter);
        return LexError{"mismatched closing delimiter: expected `" + std::string(1, pair[1]) +
                            "` to close `" + std::string(1, pair[0]) + "` at " +
                            std::to_string(opened.line) + ":" + std::to_string(opened.column) +
                            ", found `" + shown(code) + "`",
                        cursor_.position()};
      }
      cursor_.bump();
      OpenGroup group = std::move(open.back());
      open.pop_back();
      const Span span = span_since(group.start);
      innermost().push(
          Group::received(group.delimiter, std::move(group.trees), span, span.handle()));
    } else if (!token_tree_leaf(innermost())) {
      return std::move(*error_);
    }
  }
  if (!open.empty()) {
    return LexError{
        "unclosed delimiter `" + std::string(1, delimiter_pair(open.back().delimiter)[0]) + "`",
        open.back().start.position};
  }
  return top;
}

bool Lexer::token_tree_leaf(TokenStream& out) {
  const char32_t code = cursor_.peek();
  const CommentKind comment = comment_at(cursor_);
  if (comment != CommentKind::NotAComment) return doc_comment(comment, out);
  if (code == '\'') return quote_mark(out);
  if (code == '"') return double_quoted(cursor_.mark(), 0, QuotedKind::String, out);
  if (is_decimal_digit(code)) return number(out);
  if (is_id_start(code)) return identifier_or_prefixed_literal(out);
  if (is_punct_char(code)) return punct(out);
  return fail("unknown start of token: " + shown(code), cursor_.position());
}

// `/// text` and `//! text`, `/** text */` and `/*! text */`: the attribute
// `#[doc = "text"]` (`#![doc = "text"]` for inner ones, `#` and `!` both
// `Alone`), every tree of it with the span of the whole comment.
bool Lexer::doc_comment(CommentKind kind, TokenStream& out) {
  const Mark start = cursor_.mark();
  std::string_view text;
  const bool inner = kind == CommentKind::InnerLineDoc || kind == CommentKind::InnerBlockDoc;
  if (kind == CommentKind::OuterLineDoc || kind == CommentKind::InnerLineDoc) {
    cursor_.bump(3);
    const Cursor contents = cursor_;
    cursor_.bump_while([](char32_t code) { return code != '\n'; });
    text = cursor_.text_since(contents.mark());
  } else {
    Cursor contents = cursor_;
    contents.bump(3);
    if (!skip_block_comment(cursor_)) return fail("unterminated block comment", start.position);
    const std::size_t end = cursor_.offset() - 2;
    text = source_.substr(contents.offset(), end - contents.offset());
  }
  const Region region{start.position, cursor_.position()};
  const auto span = [&] { return map_.add(region); };

  const Span pound = span();
  out.push(Punct::received('#', Spacing::Alone, pound, pound.handle()));
  if (inner) {
    const Span bang = span();
    out.push(Punct::received('!', Spacing::Alone, bang, bang.handle()));
  }
  TokenStream attribute;
  const Span doc = span();
  attribute.push(Ident::received("doc", doc, doc.handle()));
  const Span equals = span();
  attribute.push(Punct::received('=', Spacing::Alone, equals, equals.handle()));
  const Span value = span();
  attribute.push(Literal::received(to_text(doc_literal(text)), value, value.handle()));
  const Span brackets = span();
  out.push(Group::received(Delimiter::Bracket, std::move(attribute), brackets, brackets.handle()));
  return true;
}

// One punctuation character. It is `Joint` when the next character is
// punctuation too; a `/` that starts a comment is not, and neither is the `'`
// of a lifetime, which rustc does not count as an operator (`&'a` gives `&`
// Alone).
bool Lexer::punct(TokenStream& out) {
  const Mark start = cursor_.mark();
  const char32_t code = cursor_.peek();
  cursor_.bump();
  const char32_t next = cursor_.peek();
  bool joint = false;
  if (is_punct_char(next)) {
    joint = comment_at(cursor_) == CommentKind::NotAComment;
  }
  const Span span = span_since(start);
  out.push(Punct::received(code, joint ? Spacing::Joint : Spacing::Alone, span, span.handle()));
  return true;
}

// Whether the `'` at the cursor starts a lifetime rather than a character
// literal, decided as rustc decides it.
bool Lexer::starts_lifetime(Cursor at_quote) const {
  at_quote.bump();
  const char32_t first = at_quote.peek();
  if (at_quote.peek(1) == '\'') return false;
  if (!is_id_start(first)) return false;
  at_quote.bump();
  at_quote.bump_while(is_id_continue);
  return at_quote.peek() != '\'';
}

// A `'`: a character literal, or a lifetime, which a macro sees as a `'`
// punct (`Joint`) and then an identifier, each spanning the whole lifetime.
bool Lexer::quote_mark(TokenStream& out) {
  const Mark start = cursor_.mark();
  if (!starts_lifetime(cursor_)) return single_quoted(start, 0, QuotedKind::Char, out);
  return lifetime(start, out);
}

bool Lexer::lifetime(const Mark& start, TokenStream& out) {
  cursor_.bump();
  const Mark name = cursor_.mark();
  cursor_.bump_while(is_id_continue);
  const std::string_view text = cursor_.text_since(name);

  // rustc gives both trees the span of the whole lifetime.
  const Span quote = span_since(start);
  out.push(Punct::received('\'', Spacing::Joint, quote, quote.handle()));
  const Span ident = span_since(start);
  out.push(Ident::received(to_text(text), ident, ident.handle()));
  return true;
}

// An identifier, or a literal with a prefix: `r"..."`, `b'.'`, `b"..."`,
// `br"..."`.
bool Lexer::identifier_or_prefixed_literal(TokenStream& out) {
  const Mark start = cursor_.mark();
  const char32_t first = cursor_.peek();
  const char32_t second = cursor_.peek(1);
  const char32_t third = cursor_.peek(2);
  if (first == 'r' && second == '#' && is_id_start(third)) return raw_identifier(out);
  if (first == 'r' && (second == '"' || second == '#')) {
    return raw_string(start, 1, QuotedKind::RawString, out);
  }
  if (first == 'b') {
    if (second == '\'') return single_quoted(start, 1, QuotedKind::Byte, out);
    if (second == '"') return double_quoted(start, 1, QuotedKind::ByteString, out);
    if (second == 'r' && (third == '"' || third == '#')) {
      return raw_string(start, 2, QuotedKind::RawByteString, out);
    }
  }
  cursor_.bump();
  cursor_.bump_while(is_id_continue);
  const Span span = span_since(start);
  out.push(Ident::received(to_text(cursor_.text_since(start)), span, span.handle()));
  return true;
}

bool Lexer::raw_identifier(TokenStream& out) {
  const Mark start = cursor_.mark();
  cursor_.bump(3);
  cursor_.bump_while(is_id_continue);
  const Span span = span_since(start);
  out.push(Ident::received(to_text(cursor_.text_since(start)), span, span.handle()));
  return true;
}

// Integers and floats: digits (hexadecimal after `0x`), then a fraction
// and an exponent, then a suffix. A `.` stays out of the number when a
// second `.` or an identifier follows it, as in `1..2` and `1.foo`. The
// digits are not checked against the base.
bool Lexer::number(TokenStream& out) {
  const Mark start = cursor_.mark();
  const auto digits = [&](bool hexadecimal) {
    cursor_.bump_while([&](char32_t code) {
      return code == '_' || (hexadecimal ? is_hex_digit(code) : is_decimal_digit(code));
    });
  };
  // `e` starts an exponent only before its digits; otherwise it starts the suffix.
  const auto exponent = [&] {
    const char32_t next = cursor_.peek();
    const char32_t after = cursor_.peek(1);
    const bool sign = after == '+' || after == '-';
    const char32_t first = sign ? cursor_.peek(2) : after;
    if ((next != 'e' && next != 'E') || !(is_decimal_digit(first) || first == '_')) return;
    cursor_.bump(sign ? 2 : 1);
    digits(false);
  };
  const bool hexadecimal = cursor_.peek() == '0' && cursor_.peek(1) == 'x';
  const bool other_base =
      cursor_.peek() == '0' && (cursor_.peek(1) == 'b' || cursor_.peek(1) == 'o');
  if (hexadecimal || other_base) cursor_.bump(2);
  digits(hexadecimal);
  if (!hexadecimal && !other_base) {
    const char32_t after = cursor_.peek(1);
    if (cursor_.peek() == '.' && after != '.' && !is_id_start(after)) {
      cursor_.bump();
      if (is_decimal_digit(cursor_.peek())) {
        digits(false);
        exponent();
      }
    } else {
      exponent();
    }
  }
  literal_suffix();
  push_literal(start, out);
  return true;
}

// `'c'` or `b'c'`, from the cursor at the quote; its end is found the way
// rustc finds it.
bool Lexer::single_quoted(const Mark& start, std::size_t prefix, QuotedKind kind,
                          TokenStream& out) {
  cursor_.bump(prefix + 1);
  bool terminated = false;
  if (cursor_.peek(1) == '\'' && cursor_.peek() != '\\') {
    cursor_.bump(2);
    terminated = true;
  } else {
    while (!cursor_.at_end()) {
      const char32_t code = cursor_.peek();
      if (code == '\'') {
        cursor_.bump();
        terminated = true;
        break;
      }
      if (code == '/' || (code == '\n' && cursor_.peek(1) != '\'')) break;
      cursor_.bump(code == '\\' ? 2 : 1);
    }
  }
  if (!terminated) return fail(std::string("unterminated ") + literal_noun(kind), start.position);
  literal_suffix();
  push_literal(start, out);
  return true;
}

// `"..."` or `b"..."`, from the cursor at its prefix; a backslash takes the
// character after it.
bool Lexer::double_quoted(const Mark& start, std::size_t prefix, QuotedKind kind,
                          TokenStream& out) {
  cursor_.bump(prefix + 1);
  while (true) {
    if (cursor_.at_end()) {
      return fail(std::string("unterminated ") + literal_noun(kind), start.position);
    }
    const char32_t code = cursor_.peek();
    cursor_.bump();
    if (code == '"') break;
    if (code == '\\') cursor_.bump();
  }
  literal_suffix();
  push_literal(start, out);
  return true;
}

// `r#"..."#` with any number of `#`, and its byte form, from the cursor at
// its prefix.
bool Lexer::raw_string(const Mark& start, std::size_t prefix, QuotedKind kind, TokenStream& out) {
  cursor_.bump(prefix);
  std::size_t hashes = 0;
  while (cursor_.peek() == '#') {
    cursor_.bump();
    ++hashes;
  }
  const std::string unterminated = std::string("unterminated ") + literal_noun(kind) +
                                   ": expected `\"" + std::string(hashes, '#') + "` to end it";
  if (cursor_.at_end()) return fail(unterminated, start.position);
  if (cursor_.peek() != '"') {
    return fail("invalid character in raw string delimiter: `" + shown(cursor_.peek()) +
                    "`, only `#` may stand before the opening `\"`",
                cursor_.position());
  }
  cursor_.bump();
  while (true) {
    if (cursor_.at_end()) return fail(unterminated, start.position);
    const char32_t code = cursor_.peek();
    cursor_.bump();
    if (code != '"') continue;
    std::size_t closing = 0;
    while (closing < hashes && cursor_.peek() == '#') {
      cursor_.bump();
      ++closing;
    }
    if (closing == hashes) break;
  }
  literal_suffix();
  push_literal(start, out);
  return true;
}

}  // namespace

std::variant<TokenStream, LexError> lex(std::string_view source, SourceMap& map) {
  return Lexer(source, map).run();
}

}  // namespace ravelin::standalone
