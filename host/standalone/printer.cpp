// Token streams back to text: source form for round trips, and a line-per-tree description.
#include "printer.h"

#include <string>

#include "../utf8.h"

namespace ravelin::standalone {
namespace {

// What the last printed tree asks of the next one. An invisible group passes
// it through, so it prints exactly as its contents would.
struct Separation {
  bool first = true;         // nothing printed yet at this level
  bool after_joint = false;  // a `Joint` punct was printed last
  bool after_pound = false;  // a `#` punct was printed last
};

void print_stream(const TokenStream& stream, std::string& out, Separation& separation);

// The spacing is chosen from the state the previous tree left, and that state is then replaced by
// what this tree asks of its successor.
void print_tree(const TokenTree& tree, std::string& out, Separation& separation) {
  const Group* group = tree.group();
  if (group != nullptr && group->delimiter() == Delimiter::None) {
    // The contents get the caller's own `separation`, not a fresh one, so an invisible group that
    // is empty leaves the state as it was: `#`, an empty invisible group and `[a]` still print as
    // `#[a]`.
    print_stream(group->stream(), out, separation);
    return;
  }
  // After a `#` that is `Alone`, a bracket group is glued but other trees are not: `#` `[x]` gives
  // `#[x]`, while `#` `!` `[x]`, both puncts `Alone`, gives `# ! [x]`.
  const bool glued = separation.first || separation.after_joint ||
                     (separation.after_pound && tree.is_group(Delimiter::Bracket));
  if (!glued) out += ' ';
  // Clearing the flags limits a punct's request to one following tree; the punct branch below sets
  // them again where needed.
  separation = Separation{};
  separation.first = false;

  if (group != nullptr) {
    // A fresh state keeps a space from following the opening delimiter, and keeps the last tree
    // inside from affecting what comes after the closing one.
    Separation inside;
    switch (group->delimiter()) {
      case Delimiter::Parenthesis:
        out += '(';
        print_stream(group->stream(), out, inside);
        out += ')';
        break;
      case Delimiter::Bracket:
        out += '[';
        print_stream(group->stream(), out, inside);
        out += ']';
        break;
      case Delimiter::Brace: {
        out += "{ ";
        // The output size is compared, rather than the stream tested for emptiness, because a
        // stream holding nothing but empty invisible groups also prints nothing. The space of `{ `
        // is then overwritten, which gives `{}`.
        const std::size_t before = out.size();
        print_stream(group->stream(), out, inside);
        if (out.size() == before) {
          out.back() = '}';
        } else {
          out += " }";
        }
        break;
      }
      case Delimiter::None: break;
    }
  } else if (const Ident* ident = tree.ident()) {
    out += std_view(ident->text());
  } else if (const Punct* punct = tree.punct()) {
    ravelin::detail::append_utf8(out, punct->as_char());
    // `:` `Joint`, `:` `Alone` and `x` thus print as `:: x`.
    separation.after_joint = punct->spacing() == Spacing::Joint;
    separation.after_pound = punct->as_char() == '#';
  } else if (const Literal* literal = tree.literal()) {
    out += std_view(literal->text());
  }
}

void print_stream(const TokenStream& stream, std::string& out, Separation& separation) {
  for (const TokenTree& tree : stream) print_tree(tree, out, separation);
}

const char* delimiter_name(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return "Parenthesis";
    case Delimiter::Brace: return "Brace";
    case Delimiter::Bracket: return "Bracket";
    case Delimiter::None: return "None";
  }
  return "?";
}

void append_span(std::string& out, Span span, const SourceMap& map) {
  // The map would answer for this span too, with the region its creator supplied, so the test has
  // to come first for the name to be printed.
  if (span.is_call_site()) {
    out += "call_site";
    return;
  }
  const Region region = map.region(span);
  out += std::to_string(region.start.line) + ":" + std::to_string(region.start.column) + "-" +
         std::to_string(region.end.line) + ":" + std::to_string(region.end.column);
}

void describe_stream(const TokenStream& stream, const SourceMap& map, std::size_t indent,
                     std::string& out) {
  for (const TokenTree& tree : stream) {
    out.append(indent, ' ');
    if (const Group* group = tree.group()) {
      out += "Group ";
      out += delimiter_name(group->delimiter());
    } else if (const Ident* ident = tree.ident()) {
      out += "Ident " + std_string(ident->text());
    } else if (const Punct* punct = tree.punct()) {
      out += "Punct '";
      ravelin::detail::append_utf8(out, punct->as_char());
      out += punct->spacing() == Spacing::Joint ? "' Joint" : "' Alone";
    } else if (const Literal* literal = tree.literal()) {
      out += "Literal " + std_string(literal->text());
    }
    out += ' ';
    append_span(out, tree.span(), map);
    out += '\n';
    // The group is looked up again because its contents must follow its own finished line. Unlike
    // `print`, this gives an invisible group a line of its own.
    if (const Group* group = tree.group()) describe_stream(group->stream(), map, indent + 2, out);
  }
}

}  // namespace

std::string print(const TokenStream& stream) {
  std::string out;
  Separation separation;
  print_stream(stream, out, separation);
  return out;
}

std::string describe(const TokenStream& stream, const SourceMap& map) {
  std::string out;
  describe_stream(stream, map, 0, out);
  return out;
}

}  // namespace ravelin::standalone
