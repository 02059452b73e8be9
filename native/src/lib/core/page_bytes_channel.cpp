/*
 * Moves byte buffers between memory files and the blob store, in both directions. Each function
 * compares the secrets before it touches the descriptor or the store, and reports a failure as a
 * result with a text.
 */
#include "page_bytes_channel.hpp"

#include "shared_bytes.hpp"

namespace tavro {

Result<std::string> accept_page_bytes(BlobStore &blobs, std::string_view given_secret, std::string_view secret,
                                      int descriptor, std::uint64_t declared_size,
                                      const std::string &append_to) {
  if (!secrets_match(given_secret, secret))
    return fail(std::string(page_bytes_refused_text));
  if (descriptor < 0)
    return fail("The byte transfer carried no bytes");
  auto bytes = read_memory_file(descriptor);
  if (!bytes)
    return fail(bytes.error());
  // Checked before anything is stored, so a transfer of the wrong size neither creates a buffer
  // nor adds to one.
  if (bytes.value().size() != declared_size)
    return fail("The byte transfer arrived incomplete");
  // An empty id asks for a new buffer; otherwise the caller gets back the id it gave.
  if (append_to.empty())
    return blobs.put(std::move(bytes).value());
  if (!blobs.append(append_to, bytes.value()))
    return fail("No bytes are waiting under the id given");
  return append_to;
}

Result<UniqueFd> hand_out_page_bytes(BlobStore &blobs, std::string_view given_secret, std::string_view secret,
                                     const std::string &id, std::uint64_t offset, std::uint64_t length) {
  if (!secrets_match(given_secret, secret))
    return fail(std::string(page_bytes_refused_text));
  std::optional<Bytes> bytes = blobs.read_slice(id, offset, length);
  if (!bytes)
    return fail("No bytes are waiting under the id given");
  return memory_file_of(*bytes);
}

} // namespace tavro
