// Spans of the standalone backing: regions of one source text.
#pragma once

#include <cstdint>
#include <vector>

#include "../token_stream.h"

namespace ravelin::standalone {

// A place in the text: 1-based line, 1-based column counted in characters.
struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  friend bool operator==(Position a, Position b) {
    return a.line == b.line && a.column == b.column;
  }
};

// From `start` up to, not including, `end`.
struct Region {
  Position start;
  Position end;
  friend bool operator==(Region a, Region b) { return a.start == b.start && a.end == b.end; }
};

// Issues span handles for regions of the text; handle 0 is the call site,
// which the caller supplies.
class SourceMap {
 public:
  explicit SourceMap(Region call_site = {}) : call_site_(call_site) {}

  Span add(Region region) {
    regions_.push_back(region);
    return Span::from_handle(static_cast<std::uint32_t>(regions_.size()));
  }
  Region region(Span span) const {
    return span.is_call_site() ? call_site_ : regions_.at(span.handle() - 1);
  }
  Region call_site() const { return call_site_; }

 private:
  Region call_site_;
  std::vector<Region> regions_;
};

}  // namespace ravelin::standalone
