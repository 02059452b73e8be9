/*
 * Checks the quoted SHA-256 form that a Content-Security-Policy takes as a script source, and the
 * list made from several scripts.
 */
#include "lib/core/script_hashes.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(ScriptHashes, SourceFormOfTheSha256Digest) {
  // SHA-256 of "" and of "abc", in base64.
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // The opening quote and "sha256-" take 8 characters, the base64 of 32 bytes 44, and the closing
  // quote 1.
  EXPECT_EQ(script_hash("abc").size(), 53u);
}

TEST(ScriptHashes, OnePerScriptThenOneOfAllInOrder) {
  const std::vector<std::string_view> scripts = {"a", "b", "c", "d", "e", "f", "g", "h"};
  const std::vector<std::string> hashes = script_hash_list(scripts);
  ASSERT_EQ(hashes.size(), 9u);
  for (std::size_t i = 0; i < scripts.size(); ++i)
    EXPECT_EQ(hashes[i], script_hash(scripts[i]));
  // The last entry hashes the eight texts joined with nothing between them.
  EXPECT_EQ(hashes[8], script_hash("abcdefgh"));
  for (const std::string &hash : hashes) {
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'")) << hash;
  }
}

} // namespace
} // namespace tavro
