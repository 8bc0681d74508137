// Generates the wrapped body.
#include "body.h"

#include <initializer_list>

namespace ravelin {
namespace {

// A small quasi-quoter: appends created tokens, all at the call site.
class Quote {
 public:
  // `::a::b...`, each `::` a Joint `:` then an Alone `:`.
  Quote& path(std::initializer_list<TextView> segments) {
    for (TextView segment : segments) {
      // Joint ties the first colon to the second so that the pair reads as one `::`; the second is
      // Alone because a name follows.
      punct(':', Spacing::Joint);
      punct(':', Spacing::Alone);
      ident(segment);
    }
    return *this;
  }
  Quote& ident(TextView text) {
    stream_.push(Ident(Text(text), Span::call_site()));
    return *this;
  }
  Quote& punct(char32_t ch, Spacing spacing) {
    stream_.push(Punct(ch, spacing));
    return *this;
  }
  Quote& tree(TokenTree tree) {
    stream_.push(std::move(tree));
    return *this;
  }
  Quote& parenthesized(Quote&& inner) {
    stream_.push(Group(Delimiter::Parenthesis, std::move(inner).finish()));
    return *this;
  }
  // Callable only on an rvalue, since it moves the trees out and leaves the builder spent.
  TokenStream finish() && { return std::move(stream_); }

 private:
  TokenStream stream_;
};

}  // namespace

TokenStream gen_body(const TokenTree& body, const Settings& settings) {
  const bool flag = settings.is_set(Setting::ProcMacroHack);

  Quote closure;
  // Joint then Alone makes `||`, an empty parameter list; the body goes in as one tree and keeps
  // its own spans.
  closure.punct('|', Spacing::Joint).punct('|', Spacing::Alone).tree(body);
  Quote arguments;
  if (settings.is_set(Setting::AssertUnwindSafe)) {
    arguments.path({"std", "panic", "AssertUnwindSafe"}).parenthesized(std::move(closure));
  } else {
    // Either branch leaves one whole expression here, so the comma and flag below follow it at the
    // same level: `(|| {...}, false)`.
    arguments = std::move(closure);
  }
  arguments.punct(',', Spacing::Alone).ident(flag ? "true" : "false");

  Quote output;
  output.path({"ravelin2", "entry_point"}).parenthesized(std::move(arguments));
  return std::move(output).finish();
}

}  // namespace ravelin
