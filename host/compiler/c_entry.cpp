// The C entry the Rust host calls: one expansion, no exception escaping.
#include <cstring>
#include <exception>
#include <new>

#include "../../src/lib/driver.h"
#include "abi.h"
#include "compiler_backing.h"

namespace {

// Copies as much of `text` as fits, always terminated. Cannot throw.
void write_message(char* buffer, std::size_t capacity, const char* text) noexcept {
  // Without this guard a zero capacity would make `capacity - 1` wrap to the largest size, and the
  // copy would overrun the buffer.
  if (buffer == nullptr || capacity == 0) return;
  std::size_t length = std::strlen(text);
  // One byte is kept back for the terminator: with a capacity of 8, "out of memory" is cut to its
  // first 7 bytes and a NUL.
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

extern "C" int32_t ravelin_expand(const ravelin_host* host, const ravelin_tree* args,
                                  size_t args_len, const ravelin_tree* item, size_t item_len,
                                  char* message, size_t message_capacity) noexcept {
  try {
    if (host == nullptr) {
      write_message(message, message_capacity, "no host was given");
      return RAVELIN_STATUS_HOST_FAILED;
    }
    if (host->group_contents == nullptr || host->emit == nullptr) {
      write_message(message, message_capacity, "the host gave no callbacks");
      return RAVELIN_STATUS_HOST_FAILED;
    }

    // One instance serves both lists and every later look into a group, so they share one parent
    // table. Receiving the item a second time passes its check because the handles are recorded
    // under the same parent again, kNoOrigin.
    const ravelin::compiler::ReceivedTrees received(*host);
    // The item is received a second time only for an error: a rewrite, the
    // usual outcome, then needs no copy of it.
    ravelin::Result<ravelin::TokenStream> expanded =
        ravelin::impl_ravelin(received.stream(args, args_len), received.stream(item, item_len));
    ravelin::TokenStream output = expanded.ok()
                                      ? std::move(expanded.value())
                                      : ravelin::item_with_error(received.stream(item, item_len),
                                                                 std::move(expanded.error()));
    // The nodes borrow their text from `output` and `flat`, so both must live until `emit`
    // returns.
    const ravelin::compiler::FlatOutput flat = ravelin::compiler::flatten(output);
    // Any status but OK is treated alike: the host's own number is dropped and HostError's handler
    // below picks the one returned.
    if (host->emit(host->context, flat.nodes.data(), flat.nodes.size()) != RAVELIN_STATUS_OK) {
      throw ravelin::compiler::HostError("the host could not build the output");
    }
    return RAVELIN_STATUS_OK;
  } catch (const ravelin::compiler::HostError& error) {
    // HostError derives from Failure, so its handler must come first, or host failures would be
    // reported as RAVELIN_STATUS_FAILED.
    write_message(message, message_capacity, error.what());
    return RAVELIN_STATUS_HOST_FAILED;
  } catch (const ravelin::compiler::Failure& error) {
    // Failure does not derive from std::exception, so the general handler further down would not
    // catch it.
    write_message(message, message_capacity, error.what());
    return RAVELIN_STATUS_FAILED;
  } catch (const ravelin::EmptyOptionalAccess& error) {
    write_message(message, message_capacity, error.what());
    return RAVELIN_STATUS_FAILED;
  } catch (const std::bad_alloc&) {
    // Caught ahead of its base std::exception to keep its own status. The message is a literal, so
    // reporting it allocates nothing.
    write_message(message, message_capacity, "out of memory");
    return RAVELIN_STATUS_OUT_OF_MEMORY;
  } catch (const std::exception& error) {
    write_message(message, message_capacity, error.what());
    return RAVELIN_STATUS_FAILED;
  } catch (...) {
    // The function is noexcept, so anything that got past this handler would terminate the
    // process.
    write_message(message, message_capacity, "an unknown exception");
    return RAVELIN_STATUS_FAILED;
  }
}
