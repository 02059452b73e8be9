// The host's side of the page-bytes channel, apart from the web engine's message types: a buffer the
// page sends arrives as a memory file and is parked in the blob store under a new id; a parked
// buffer the page asks for leaves as a memory file. Both need the page load's channel secret.
#pragma once

#include "blob_store.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro {

inline constexpr std::string_view page_bytes_refused_text =
    "The byte transfer was refused: it did not come from the application's page";

// Parks the `declared_size` bytes of the memory file `descriptor` as a new buffer, or adds them to the
// end of the parked buffer `append_to` (large buffers arrive in pieces); answers the buffer's id.
Result<std::string> accept_page_bytes(BlobStore &blobs, std::string_view given_secret, std::string_view secret,
                                      int descriptor, std::uint64_t declared_size,
                                      const std::string &append_to = {});
// A memory file holding the slice [offset, offset + length) of the parked buffer `id`; the buffer is
// forgotten once a slice reaches its end.
Result<UniqueFd> hand_out_page_bytes(BlobStore &blobs, std::string_view given_secret, std::string_view secret,
                                     const std::string &id, std::uint64_t offset, std::uint64_t length);

} // namespace tavro
