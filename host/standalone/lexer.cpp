// Rust source text to token streams, the way rustc hands them to a procedural macro.
#include "lexer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "../utf8.h"
#include "escape_debug_table.h"
#include "unicode_xid.h"

namespace ravelin::standalone {
namespace {

// What `Cursor::peek` gives past the end of the text: no Unicode scalar value.
constexpr char32_t kEndOfText = 0xFFFFFFFF;

// The longest run of `#` that may delimit a raw string, as in rustc.
constexpr std::size_t kMaxRawStringHashes = 255;

constexpr const char* kNullInCString = "null characters in c string literals are not supported";

bool is_whitespace(char32_t code) {
  // Pattern_White_Space, the set rustc skips between tokens.
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0x200E ||
         code == 0x200F || code == 0x2028 || code == 0x2029;
}

bool is_id_start(char32_t code) { return code == '_' || detail::is_xid_start(code); }
bool is_id_continue(char32_t code) { return detail::is_xid_continue(code); }
bool is_decimal_digit(char32_t code) { return code >= '0' && code <= '9'; }

bool is_hex_digit(char32_t code) {
  return is_decimal_digit(code) || (code >= 'a' && code <= 'f') || (code >= 'A' && code <= 'F');
}

char32_t hex_value(char32_t digit) {
  return is_decimal_digit(digit) ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

bool is_punct_char(char32_t code) {
  switch (code) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?': return true;
    default: return false;
  }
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

const char* opener_text(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return "(";
    case Delimiter::Bracket: return "[";
    case Delimiter::Brace: return "{";
    case Delimiter::None: break;
  }
  return "";
}

const char* closer_text(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return ")";
    case Delimiter::Bracket: return "]";
    case Delimiter::Brace: return "}";
    case Delimiter::None: break;
  }
  return "";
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

// Whether `char::escape_debug` writes `code` as `\u{..}`; with its table at
// the end of this file.
// A doc comment's text as rustc hands it to a macro: a string literal with
// each character written as `char::escape_debug` writes it.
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
        if (detail::is_escaped_by_debug(code)) {
          append_unicode_escape(out, code);
        } else {
          ravelin::detail::append_utf8(out, code);
        }
    }
  }
  return out + "\"";
}

// The kinds of quoted literal, for the rules on what may stand inside.
enum class QuotedKind {
  Char,
  Byte,
  String,
  ByteString,
  CString,
  RawString,
  RawByteString,
  RawCString
};

bool is_byte_kind(QuotedKind kind) {
  return kind == QuotedKind::Byte || kind == QuotedKind::ByteString ||
         kind == QuotedKind::RawByteString;
}
bool is_c_kind(QuotedKind kind) {
  return kind == QuotedKind::CString || kind == QuotedKind::RawCString;
}
bool is_single_quoted(QuotedKind kind) {
  return kind == QuotedKind::Char || kind == QuotedKind::Byte;
}
bool is_raw(QuotedKind kind) {
  return kind == QuotedKind::RawString || kind == QuotedKind::RawByteString ||
         kind == QuotedKind::RawCString;
}

const char* literal_noun(QuotedKind kind) {
  switch (kind) {
    case QuotedKind::Char: return "character literal";
    case QuotedKind::Byte: return "byte literal";
    case QuotedKind::String: return "string literal";
    case QuotedKind::ByteString: return "byte string literal";
    case QuotedKind::CString: return "c string literal";
    case QuotedKind::RawString: return "raw string literal";
    case QuotedKind::RawByteString: return "raw byte string literal";
    case QuotedKind::RawCString: return "raw c string literal";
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

  bool check_contents(Cursor contents, std::size_t end, QuotedKind kind, const Mark& start);
  bool check_escape(Cursor& unit, QuotedKind kind);
  bool check_unicode_escape(Cursor& unit, const Position& escape, QuotedKind kind);
  bool check_plain_char(const Cursor& unit, QuotedKind kind);
  bool check_doc_text(const Cursor& contents, std::size_t end);
  bool check_raw_name(std::string_view name, const Position& start, const char* what);

  // Steps over a literal's suffix, if it has one; a lone `_` is an error.
  bool literal_suffix() {
    if (!is_id_start(cursor_.peek())) return true;
    const Mark suffix = cursor_.mark();
    cursor_.bump();
    cursor_.bump_while(is_id_continue);
    if (cursor_.text_since(suffix) != "_") return true;
    return fail("underscore literal suffix is not allowed", suffix.position);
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
  void skip_byte_order_mark();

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
  skip_byte_order_mark();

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
        return LexError{"mismatched closing delimiter: expected `" +
                            std::string(closer_text(open.back().delimiter)) + "` to close `" +
                            opener_text(open.back().delimiter) + "` at " +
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
    return LexError{"unclosed delimiter `" + std::string(opener_text(open.back().delimiter)) + "`",
                    open.back().start.position};
  }
  return top;
}

void Lexer::skip_byte_order_mark() {
  if (source_.substr(0, 3) == "\xEF\xBB\xBF") cursor_ = Cursor(source_, Mark{3, Position{}});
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
    if (!check_doc_text(contents, cursor_.offset())) return false;
    text = cursor_.text_since(contents.mark());
  } else {
    Cursor contents = cursor_;
    contents.bump(3);
    if (!skip_block_comment(cursor_)) return fail("unterminated block comment", start.position);
    const std::size_t end = cursor_.offset() - 2;
    if (!check_doc_text(contents, end)) return false;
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

bool Lexer::check_doc_text(const Cursor& contents, std::size_t end) {
  for (Cursor text(source_.substr(0, end), contents.mark()); !text.at_end(); text.bump()) {
    if (text.peek() == '\r') {
      return fail("bare carriage return not allowed in doc comment", text.position());
    }
  }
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
  if (!is_id_start(first) && !is_decimal_digit(first)) return false;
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
  const bool raw = cursor_.peek() == 'r' && cursor_.peek(1) == '#' && is_id_start(cursor_.peek(2));
  if (raw) cursor_.bump(2);
  if (is_decimal_digit(cursor_.peek())) {
    return fail("lifetimes cannot start with a number", start.position);
  }
  cursor_.bump();
  cursor_.bump_while(is_id_continue);
  const std::string_view text = cursor_.text_since(name);
  if (raw && !check_raw_name(text.substr(2), start.position, "lifetime")) return false;

  // rustc gives both trees the span of the whole lifetime.
  const Span quote = span_since(start);
  out.push(Punct::received('\'', Spacing::Joint, quote, quote.handle()));
  const Span ident = span_since(start);
  out.push(Ident::received(to_text(text), ident, ident.handle()));
  return true;
}

bool Lexer::check_raw_name(std::string_view name, const Position& start, const char* what) {
  if (name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self") {
    return fail("`" + std::string(name) + "` cannot be a raw " + what, start);
  }
  return true;
}

// An identifier, or a literal with a prefix: `r"..."`, `b'.'`, `b"..."`,
// `br"..."`, `c"..."`, `cr"..."`. As in the 2021 edition, any other
// identifier directly followed by `#`, `"` or `'` is an unknown prefix.
bool Lexer::identifier_or_prefixed_literal(TokenStream& out) {
  const Mark start = cursor_.mark();
  const char32_t first = cursor_.peek();
  const char32_t second = cursor_.peek(1);
  const char32_t third = cursor_.peek(2);
  const bool raw_after_first = second == 'r' && (third == '"' || third == '#');
  if (first == 'r' && second == '#' && is_id_start(third)) return raw_identifier(out);
  if (first == 'r' && (second == '"' || second == '#')) {
    return raw_string(start, 1, QuotedKind::RawString, out);
  }
  if (first == 'b') {
    if (second == '\'') return single_quoted(start, 1, QuotedKind::Byte, out);
    if (second == '"') return double_quoted(start, 1, QuotedKind::ByteString, out);
    if (raw_after_first) return raw_string(start, 2, QuotedKind::RawByteString, out);
  }
  if (first == 'c') {
    if (second == '"') return double_quoted(start, 1, QuotedKind::CString, out);
    if (raw_after_first) return raw_string(start, 2, QuotedKind::RawCString, out);
  }
  cursor_.bump();
  cursor_.bump_while(is_id_continue);
  const std::string_view text = cursor_.text_since(start);
  const char32_t next = cursor_.peek();
  if (next == '#' || next == '"' || next == '\'') {
    return fail("prefix `" + std::string(text) + "` is unknown", start.position);
  }
  const Span span = span_since(start);
  out.push(Ident::received(to_text(text), span, span.handle()));
  return true;
}

bool Lexer::raw_identifier(TokenStream& out) {
  const Mark start = cursor_.mark();
  cursor_.bump(3);
  cursor_.bump_while(is_id_continue);
  const std::string_view text = cursor_.text_since(start);
  if (!check_raw_name(text.substr(2), start.position, "identifier")) return false;
  const Span span = span_since(start);
  out.push(Ident::received(to_text(text), span, span.handle()));
  return true;
}

// Integers and floats with the digits, dots and exponents rustc accepts; a
// `.` stays out of the number when a second `.` or an identifier follows it.
bool Lexer::number(TokenStream& out) {
  const Mark start = cursor_.mark();
  enum class Base { Binary = 2, Octal = 8, Decimal = 10, Hexadecimal = 16 };
  Base base = Base::Decimal;
  const auto digits = [&](bool hexadecimal) {
    bool any = false;
    while (true) {
      const char32_t code = cursor_.peek();
      if (code == '_') {
        cursor_.bump();
      } else if (hexadecimal ? is_hex_digit(code) : is_decimal_digit(code)) {
        cursor_.bump();
        any = true;
      } else {
        return any;
      }
    }
  };
  const auto exponent = [&] {
    cursor_.bump();
    if (cursor_.peek() == '+' || cursor_.peek() == '-') cursor_.bump();
    return digits(false);
  };
  bool empty_digits = false;
  bool is_float = false;
  bool empty_exponent = false;

  const char32_t first = cursor_.peek();
  cursor_.bump();
  const char32_t prefix = cursor_.peek();
  if (first == '0' && (prefix == 'b' || prefix == 'o' || prefix == 'x')) {
    base = prefix == 'b' ? Base::Binary : prefix == 'o' ? Base::Octal : Base::Hexadecimal;
    cursor_.bump();
    empty_digits = !digits(base == Base::Hexadecimal);
  } else {
    digits(false);
  }
  if (!empty_digits) {
    const char32_t next = cursor_.peek();
    const char32_t after = cursor_.peek(1);
    if (next == '.' && after != '.' && !is_id_start(after)) {
      cursor_.bump();
      is_float = true;
      if (is_decimal_digit(cursor_.peek())) {
        digits(false);
        if (cursor_.peek() == 'e' || cursor_.peek() == 'E') empty_exponent = !exponent();
      }
    } else if (next == 'e' || next == 'E') {
      is_float = true;
      empty_exponent = !exponent();
    }
  }
  const Cursor suffix = cursor_;
  // Never a lone `_`: the digits take every `_`.
  if (!literal_suffix()) return false;

  if (empty_digits) return fail("no valid digits found for number", start.position);
  if (empty_exponent) return fail("expected at least one digit in exponent", start.position);
  if (is_float && base != Base::Decimal) {
    const char* name = base == Base::Binary  ? "binary"
                       : base == Base::Octal ? "octal"
                                             : "hexadecimal";
    return fail(std::string(name) + " float literal is not supported", start.position);
  }
  if (base == Base::Binary || base == Base::Octal) {
    const char32_t limit = base == Base::Binary ? '1' : '7';
    Cursor digit(source_, start);
    digit.bump(2);
    for (; digit.offset() < suffix.offset(); digit.bump()) {
      const char32_t code = digit.peek();
      if (code != '_' && code > limit) {
        return fail(
            "invalid digit for a base " + std::to_string(static_cast<int>(base)) + " literal",
            digit.position());
      }
    }
  }
  push_literal(start, out);
  return true;
}

// `'c'` or `b'c'`, from the cursor at the quote; its end is found the way
// rustc finds it, then its contents are checked.
bool Lexer::single_quoted(const Mark& start, std::size_t prefix, QuotedKind kind,
                          TokenStream& out) {
  cursor_.bump(prefix + 1);
  const Cursor contents = cursor_;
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
  if (!check_contents(contents, cursor_.offset() - 1, kind, start)) return false;
  if (!literal_suffix()) return false;
  push_literal(start, out);
  return true;
}

// `"..."`, `b"..."` or `c"..."`, from the cursor at its prefix.
bool Lexer::double_quoted(const Mark& start, std::size_t prefix, QuotedKind kind,
                          TokenStream& out) {
  cursor_.bump(prefix + 1);
  const Cursor contents = cursor_;
  while (true) {
    if (cursor_.at_end()) {
      return fail(std::string("unterminated ") + literal_noun(kind), start.position);
    }
    const char32_t code = cursor_.peek();
    cursor_.bump();
    if (code == '"') break;
    if (code == '\\' && (cursor_.peek() == '\\' || cursor_.peek() == '"')) cursor_.bump();
  }
  if (!check_contents(contents, cursor_.offset() - 1, kind, start)) return false;
  if (!literal_suffix()) return false;
  push_literal(start, out);
  return true;
}

// `r#"..."#` with any number of `#` up to kMaxRawStringHashes, and its byte
// and C forms, from the cursor at its prefix.
bool Lexer::raw_string(const Mark& start, std::size_t prefix, QuotedKind kind, TokenStream& out) {
  cursor_.bump(prefix);
  std::size_t hashes = 0;
  while (cursor_.peek() == '#') {
    cursor_.bump();
    ++hashes;
  }
  if (hashes > kMaxRawStringHashes) {
    return fail("too many `#` in raw string delimiter: at most " +
                    std::to_string(kMaxRawStringHashes) + " are allowed",
                start.position);
  }
  const std::string terminator = "\"" + std::string(hashes, '#');
  if (cursor_.at_end()) {
    return fail(std::string("unterminated ") + literal_noun(kind) + ": expected `" + terminator +
                    "` to end it",
                start.position);
  }
  if (cursor_.peek() != '"') {
    return fail("invalid character in raw string delimiter: `" + shown(cursor_.peek()) +
                    "`, only `#` may stand before the opening `\"`",
                cursor_.position());
  }
  cursor_.bump();
  const Cursor contents = cursor_;
  std::size_t end = 0;
  while (true) {
    if (cursor_.at_end()) {
      return fail(std::string("unterminated ") + literal_noun(kind) + ": expected `" + terminator +
                      "` to end it",
                  start.position);
    }
    const char32_t code = cursor_.peek();
    cursor_.bump();
    if (code != '"') continue;
    end = cursor_.offset() - 1;
    std::size_t closing = 0;
    while (closing < hashes && cursor_.peek() == '#') {
      cursor_.bump();
      ++closing;
    }
    if (closing == hashes) break;
  }
  if (!check_contents(contents, end, kind, start)) return false;
  if (!literal_suffix()) return false;
  push_literal(start, out);
  return true;
}

// Checks what stands between a literal's quotes, from `contents` up to the
// byte offset `end`, the way rustc checks it while reading the value.
bool Lexer::check_contents(Cursor contents, std::size_t end, QuotedKind kind, const Mark& start) {
  Cursor unit(source_.substr(0, end), contents.mark());
  const auto check_unit = [&] {
    if (unit.peek() == '\\' && !is_raw(kind)) return check_escape(unit, kind);
    if (!check_plain_char(unit, kind)) return false;
    unit.bump();
    return true;
  };
  if (!is_single_quoted(kind)) {
    while (!unit.at_end()) {
      if (!check_unit()) return false;
    }
    return true;
  }
  const bool byte = kind == QuotedKind::Byte;
  if (unit.at_end())
    return fail(byte ? "empty byte literal" : "empty character literal", start.position);
  if (!check_unit()) return false;
  if (!unit.at_end()) {
    return fail(byte ? "byte literal may only contain one byte"
                     : "character literal may only contain one codepoint",
                start.position);
  }
  return true;
}

// One character that is not an escape, at the cursor.
bool Lexer::check_plain_char(const Cursor& unit, QuotedKind kind) {
  const char32_t code = unit.peek();
  const Position at = unit.position();
  if (is_single_quoted(kind) && (code == '\n' || code == '\t' || code == '\r' || code == '\'')) {
    return fail("character constant must be escaped: `" + shown(code) + "`", at);
  }
  if (code == '\r') {
    return fail(std::string("bare carriage return not allowed in ") + literal_noun(kind) +
                    ", use `\\r` instead",
                at);
  }
  if (is_byte_kind(kind) && code >= 0x80) {
    return fail(std::string("non-ascii character in ") + literal_noun(kind), at);
  }
  if (is_c_kind(kind) && code == 0) return fail(kNullInCString, at);
  return true;
}

// One escape, from the cursor at its `\`; leaves the cursor after it.
bool Lexer::check_escape(Cursor& unit, QuotedKind kind) {
  const Position escape = unit.position();
  unit.bump();
  const char32_t code = unit.peek();
  const bool in_string = !is_single_quoted(kind);
  const auto is_ascii_whitespace = [](char32_t next) {
    return next == ' ' || next == '\t' || next == '\n' || next == '\r';
  };
  switch (code) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"': unit.bump(); return true;
    case '0':
      if (is_c_kind(kind)) return fail(kNullInCString, escape);
      unit.bump();
      return true;
    case 'x': {
      unit.bump();
      char32_t value = 0;
      for (int digit = 0; digit < 2; ++digit) {
        const char32_t hex = unit.peek();
        if (unit.at_end()) return fail("numeric character escape is too short", escape);
        if (!is_hex_digit(hex)) {
          return fail("invalid character in numeric character escape: `" + shown(hex) + "`",
                      unit.position());
        }
        value = value * 16 + hex_value(hex);
        unit.bump();
      }
      if (value > 0x7F && !is_byte_kind(kind) && !is_c_kind(kind)) {
        return fail("out of range hex escape: must be at most `\\x7f`", escape);
      }
      if (value == 0 && is_c_kind(kind)) return fail(kNullInCString, escape);
      return true;
    }
    case 'u': unit.bump(); return check_unicode_escape(unit, escape, kind);
    case '\n':
      // A line continuation: the line feed and the whitespace after it.
      if (!in_string) break;
      unit.bump_while(is_ascii_whitespace);
      return true;
    default: break;
  }
  if (unit.at_end()) return fail("incomplete escape", escape);
  return fail("unknown character escape: `" + shown(code) + "`", escape);
}

// The `{..}` of a `\u{..}` escape, from the cursor after the `u`. Errors come
// in rustc's order: the form first, then whether the value is allowed.
bool Lexer::check_unicode_escape(Cursor& unit, const Position& escape, QuotedKind kind) {
  if (unit.peek() != '{') return fail("incorrect unicode escape sequence", escape);
  unit.bump();
  if (unit.peek() == '}') return fail("empty unicode escape", escape);
  if (unit.peek() == '_') return fail("invalid start of unicode escape: `_`", unit.position());
  char32_t value = 0;
  std::size_t digits = 0;
  while (true) {
    if (unit.at_end()) return fail("unterminated unicode escape", escape);
    const char32_t code = unit.peek();
    if (code == '}') {
      unit.bump();
      break;
    }
    if (code != '_') {
      if (!is_hex_digit(code)) {
        return fail("invalid character in unicode escape: `" + shown(code) + "`", unit.position());
      }
      // Past six digits the value is wrong anyway; stop before it overflows.
      if (++digits <= 6) value = value * 16 + hex_value(code);
    }
    unit.bump();
  }
  if (digits > 6) return fail("overlong unicode escape: at most 6 hex digits", escape);
  if (is_byte_kind(kind))
    return fail("unicode escape in " + std::string(literal_noun(kind)), escape);
  if (value > 0x10FFFF)
    return fail("invalid unicode character escape: must be at most 10FFFF", escape);
  if (value >= 0xD800 && value <= 0xDFFF) {
    return fail("invalid unicode character escape: must not be a surrogate", escape);
  }
  if (value == 0 && is_c_kind(kind)) return fail(kNullInCString, escape);
  return true;
}

// The text with each CRLF line ending turned to a line feed, as rustc reads
// a file before lexing it. One pass: `\r\r\n` keeps its first `\r`.
std::string with_line_feeds(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  for (std::size_t index = 0; index < source.size(); ++index) {
    if (source[index] == '\r' && index + 1 < source.size() && source[index + 1] == '\n') continue;
    out += source[index];
  }
  return out;
}

}  // namespace

std::variant<TokenStream, LexError> lex(std::string_view source, SourceMap& map) {
  if (source.find("\r\n") == std::string_view::npos) return Lexer(source, map).run();
  // Trees copy their text, so the normalized text need not outlive them.
  const std::string normalized = with_line_feeds(source);
  return Lexer(normalized, map).run();
}

}  // namespace ravelin::standalone
