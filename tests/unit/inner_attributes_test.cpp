// The split of a body's inner attributes, called with what is not a body.
// (What it returns for a body is checked through the driver.)
#include "src/parse/inner_attributes.h"

#include <gtest/gtest.h>

#include "host/token_stream.h"

namespace ravelin {
namespace {

TEST(InnerAttributesDeathTest, ABodyThatIsNotAGroupIsRefused) {
#ifndef RAVELIN_ASSERTIONS
  GTEST_SKIP() << "built without RAVELIN_ASSERTIONS";
#endif
  const TokenTree ident = Ident("body", Span::call_site());
  EXPECT_DEATH(parse_inner_attrs(ident),
               "inner_attributes\\.cpp:[0-9]+: assertion failed: body\\.group\\(\\) != nullptr");
}

}  // namespace
}  // namespace ravelin
