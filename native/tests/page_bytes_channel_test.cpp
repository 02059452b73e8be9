/*
 * Exercises the passing of byte buffers through memory files, guarded by a shared secret. Bytes go
 * into a memory file, are accepted into a BlobStore under an id, and come back out slice by slice
 * as new memory files. Passing an existing id adds to that buffer, and the slice that reaches the
 * end removes it. Both directions check the given secret before they touch the store, so a refused
 * call leaves parked bytes in place.
 */
#include "lib/core/page_bytes_channel.hpp"
#include "lib/core/shared_bytes.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

// The cases below depend on its shape: 32 characters, starting with "0" and ending with "f", so
// swapping in "1" or "e" really changes it.
const std::string secret = "0123456789abcdef0123456789abcdef";

// Fills the buffer with a pattern that wraps at 256: index 36 gives 252 and index 37 gives 259,
// stored as 3. Neighbouring bytes differ, so a piece shifted by one byte is noticed.
Bytes counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

TEST(SecretsMatch, OnlyTheVeryTextMatches) {
  struct Case {
    std::string given, expected;
    bool match;
  };
  // The near misses are one character short, one too long, wrong in the first place and wrong in
  // the last.
  const Case cases[] = {
      {secret, secret, true},
      {"", secret, false},
      {secret.substr(0, 31), secret, false},
      {secret + "0", secret, false},
      {"1" + secret.substr(1), secret, false},
      {secret.substr(0, 31) + "e", secret, false},
      {"", "", false}, // no secret issued: nothing matches
  };
  for (const Case &c : cases)
    EXPECT_EQ(secrets_match(c.given, c.expected), c.match) << "given \"" << c.given << "\"";
}

TEST(SharedBytes, MemoryFileRoundTrip) {
  // Covers an empty file, which must read back as empty and not as an error, a single byte, and 3
  // MiB.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(3 << 20)}) {
    const Bytes bytes = counting(size);
    auto file = memory_file_of(bytes);
    ASSERT_TRUE(file.ok()) << file.error();
    auto back = read_memory_file(file.value().get());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), bytes);
  }
}

TEST(PageBytesChannel, SentPiecesAreParkedAndServedInSlices) {
  BlobStore blobs;
  const Bytes whole = counting(1000);
  auto first = memory_file_of(Bytes(whole.begin(), whole.begin() + 600));
  auto rest = memory_file_of(Bytes(whole.begin() + 600, whole.end()));
  // Without an id a new buffer is started; the size argument must agree with the file's real
  // length.
  auto id = accept_page_bytes(blobs, secret, secret, first.value().get(), 600);
  ASSERT_TRUE(id.ok()) << id.error();
  // With the id from the first call, the 400 bytes go behind the 600 already parked and the same
  // id comes back.
  auto same = accept_page_bytes(blobs, secret, secret, rest.value().get(), 400, id.value());
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same.value(), id.value());

  Bytes served;
  // Offsets are 0, 256, 512 and 768. The last request asks for 256 bytes but only 232 remain, so a
  // short slice is the normal end.
  for (std::uint64_t offset = 0; offset < 1000; offset += 256) {
    auto slice = hand_out_page_bytes(blobs, secret, secret, id.value(), offset, 256);
    ASSERT_TRUE(slice.ok()) << slice.error();
    const Bytes piece = read_memory_file(slice.value().get()).value();
    served.insert(served.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(served, whole);
  // The last slice reached the end: the buffer is gone.
  EXPECT_FALSE(hand_out_page_bytes(blobs, secret, secret, id.value(), 0, 1).ok());
}

TEST(PageBytesChannel, RefusesWithoutTheSecretOrTheBuffer) {
  BlobStore blobs;
  const std::string parked = blobs.put(counting(10));
  auto file = memory_file_of(counting(10));

  // The third attempt is the right secret without its first character.
  for (const std::string &given : {std::string(), std::string("wrong"), secret.substr(1)}) {
    auto sent = accept_page_bytes(blobs, given, secret, file.value().get(), 10);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), page_bytes_refused_text);
    auto taken = hand_out_page_bytes(blobs, given, secret, parked, 0, 10);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), page_bytes_refused_text);
  }
  // Before a page load issued a secret, an empty one is refused too.
  EXPECT_FALSE(accept_page_bytes(blobs, "", "", file.value().get(), 10).ok());
  // A refused request leaves the parked buffer where it was.
  EXPECT_TRUE(hand_out_page_bytes(blobs, secret, secret, parked, 0, 10).ok());

  // From here on the secret is right, so the arguments alone cause the refusal: a bad descriptor,
  // a 10-byte file declared as 11, and ids the store never gave out.
  EXPECT_FALSE(accept_page_bytes(blobs, secret, secret, -1, 0).ok());
  EXPECT_FALSE(accept_page_bytes(blobs, secret, secret, file.value().get(), 11).ok()) << "size differs";
  EXPECT_FALSE(accept_page_bytes(blobs, secret, secret, file.value().get(), 10, "no-such-id").ok());
  EXPECT_FALSE(hand_out_page_bytes(blobs, secret, secret, "no-such-id", 0, 10).ok());
}

} // namespace
} // namespace tavro
