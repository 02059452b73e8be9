/*
 * Computes SHA-256 digests with GLib and writes them as quoted policy sources. script_hash_list
 * feeds each script to a checksum of its own and to a running one, whose hash comes last.
 */
#include "script_hashes.hpp"

#include <array>
#include <glib.h>
#include <memory>

namespace tavro {
namespace {

struct ChecksumFree {
  void operator()(GChecksum *checksum) const { g_checksum_free(checksum); }
};
using Checksum = std::unique_ptr<GChecksum, ChecksumFree>;

struct TextFree {
  void operator()(gchar *text) const { g_free(text); }
};

// 32 bytes make 44 base64 characters; with the 8 before and the quote after, that is 53.
constexpr std::size_t sha256_size = 32;

Checksum new_sha256() {
  return Checksum(g_checksum_new(G_CHECKSUM_SHA256));
}

void add(GChecksum *checksum, std::string_view source) {
  g_checksum_update(checksum, reinterpret_cast<const guchar *>(source.data()),
                    static_cast<gssize>(source.size()));
}

std::string hash_text(GChecksum *checksum) {
  std::array<guint8, sha256_size> digest{};
  gsize length = digest.size();
  // Reading the digest closes the checksum, so nothing can be added to it afterwards.
  g_checksum_get_digest(checksum, digest.data(), &length);
  const std::unique_ptr<gchar, TextFree> encoded(g_base64_encode(digest.data(), length));
  return "'sha256-" + std::string(encoded.get()) + "'";
}

} // namespace

std::string script_hash(std::string_view source) {
  const Checksum checksum = new_sha256();
  add(checksum.get(), source);
  return hash_text(checksum.get());
}

std::vector<std::string> script_hash_list(const std::vector<std::string_view> &sources) {
  std::vector<std::string> hashes;
  hashes.reserve(sources.size() + 1);
  const Checksum all = new_sha256();
  for (std::string_view source : sources) {
    hashes.push_back(script_hash(source));
    // Scripts are added without a separator, so the last hash is that of their plain
    // concatenation.
    add(all.get(), source);
  }
  hashes.push_back(hash_text(all.get()));
  return hashes;
}

} // namespace tavro
