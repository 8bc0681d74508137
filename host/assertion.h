// RAVELIN_ASSERT(condition): a precondition of the core's own types and code.
//
// Checked only when RAVELIN_ASSERTIONS is defined, as the CMake test builds
// do; a failure prints the file, the line and the condition, then aborts.
// The crate's build script leaves it undefined: a shipped core checks
// nothing and includes no more headers than it otherwise would.
#pragma once

#ifdef RAVELIN_ASSERTIONS

#include <cstdio>
#include <cstdlib>

namespace ravelin::detail {

[[noreturn]] inline void assertion_failed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ravelin::detail

#define RAVELIN_ASSERT(condition)     \
  ((condition) ? static_cast<void>(0) \
               : ::ravelin::detail::assertion_failed(__FILE__, __LINE__, #condition))

#else

// Unevaluated, so that a name used only here still counts as used.
#define RAVELIN_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))

#endif
