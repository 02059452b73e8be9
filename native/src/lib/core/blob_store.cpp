/*
 * Keeps byte buffers in a map under ids it makes itself; each method holds the one mutex for its
 * whole run, so calls from several threads do not interleave. put starts a buffer and append
 * extends it, then take removes it whole or read_slice copies it out piece by piece. An id that
 * has been used up is answered like one that never existed.
 */
#include "blob_store.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

namespace tavro {

std::string BlobStore::put(Bytes bytes) {
  std::lock_guard lock(mutex_);
  // The counter keeps ids distinct within this store, so the emplace below never meets a taken id.
  std::string id = std::to_string(++next_) + "-" + random_token();
  blobs_.emplace(id, std::move(bytes));
  return id;
}

std::optional<Bytes> BlobStore::take(const std::string &id) {
  std::lock_guard lock(mutex_);
  const auto found = blobs_.find(id);
  if (found == blobs_.end())
    return std::nullopt;
  Bytes bytes = std::move(found->second);
  blobs_.erase(found);
  return bytes;
}

bool BlobStore::append(const std::string &id, const Bytes &bytes) {
  std::lock_guard lock(mutex_);
  const auto found = blobs_.find(id);
  if (found == blobs_.end())
    return false;
  found->second.insert(found->second.end(), bytes.begin(), bytes.end());
  return true;
}

std::optional<Bytes> BlobStore::read_slice(const std::string &id, std::size_t offset, std::size_t length) {
  std::lock_guard lock(mutex_);
  const auto found = blobs_.find(id);
  if (found == blobs_.end())
    return std::nullopt;
  const Bytes &whole = found->second;
  const std::size_t start = std::min(offset, whole.size());
  // Limiting length to what is left avoids an overflowing offset + length. With 10 bytes stored,
  // offset 8 and length 5 give the last 2 bytes, and the buffer is dropped.
  const std::size_t end = start + std::min(length, whole.size() - start);
  Bytes slice(whole.begin() + static_cast<std::ptrdiff_t>(start),
              whole.begin() + static_cast<std::ptrdiff_t>(end));
  if (end == whole.size())
    blobs_.erase(found);
  return slice;
}

void BlobStore::clear() {
  std::lock_guard lock(mutex_);
  blobs_.clear();
}

std::string random_token() {
  std::random_device source; // reads the kernel's random source on Linux
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

} // namespace tavro
