#include "blob_store.hpp"

#include <cstdio>
#include <random>

namespace tavro {

std::string BlobStore::put(Bytes bytes) {
  std::lock_guard lock(mutex_);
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
