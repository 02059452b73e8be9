// Byte buffers in transit between the page and the host. The page uploads a buffer as a request body
// to the application's own scheme and passes its id in the call's arguments; a byte result is parked
// here until the page fetches it. Moving bytes this way avoids JSON arrays of numbers, which take
// seconds per megabyte and freeze the page while they are encoded.
#pragma once

#include "json.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavro {

class BlobStore {
public:
  std::string put(Bytes bytes);
  // Adds bytes to the end of a parked buffer; false when there is none of that id.
  bool append(const std::string &id, const Bytes &bytes);
  std::optional<Bytes> take(const std::string &id);
  // A slice of a parked buffer, for transfers in pieces; the buffer is forgotten once a slice reaches
  // its end. Nothing when there is no buffer of that id.
  std::optional<Bytes> read_slice(const std::string &id, std::size_t offset, std::size_t length);
  void clear();

private:
  std::mutex mutex_;
  std::unordered_map<std::string, Bytes> blobs_;
  unsigned long long next_ = 0;
};

// A random token for per-load secrets and blob ids: 32 hex digits from the system's random source.
std::string random_token();

} // namespace tavro
