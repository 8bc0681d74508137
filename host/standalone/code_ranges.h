// Sorted, disjoint ranges of code points, as the generated character tables hold them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace ravelin::standalone::detail {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Binary search over sorted, disjoint ranges.
template <std::size_t size>
bool in_ranges(const CodeRange (&ranges)[size], char32_t code) {
  const CodeRange* after =
      std::upper_bound(std::begin(ranges), std::end(ranges), code,
                       [](char32_t value, const CodeRange& range) { return value < range.first; });
  return after != std::begin(ranges) && code <= std::prev(after)->last;
}

}  // namespace ravelin::standalone::detail
