/*
 * Exercises a store that keeps byte buffers under generated text ids until they are read to the
 * end in slices, taken whole or cleared.
 */
#include "lib/core/blob_store.hpp"

#include <gtest/gtest.h>

namespace {

using tavro::Bytes;

TEST(BlobStore, BuffersArriveInPiecesAndLeaveInSlices) {
  tavro::BlobStore blobs;
  const std::string id = blobs.put(Bytes{1, 2, 3});
  EXPECT_TRUE(blobs.append(id, Bytes{4, 5}));
  EXPECT_FALSE(blobs.append("unknown", Bytes{9}));

  EXPECT_EQ(blobs.read_slice(id, 0, 2), (Bytes{1, 2}));
  EXPECT_EQ(blobs.read_slice(id, 2, 2), (Bytes{3, 4}));
  EXPECT_EQ(blobs.read_slice(id, 4, 2), (Bytes{5})); // the last slice reaches the end…
  EXPECT_FALSE(blobs.read_slice(id, 0, 1));          // …and the buffer is forgotten
}

TEST(BlobStore, EachBufferIsTakenOnceAndIdsAreNotGuessable) {
  tavro::BlobStore blobs;
  const std::string first = blobs.put(Bytes{7});
  // An empty buffer is still an entry: its first take gives empty Bytes, the second gives nothing.
  const std::string second = blobs.put(Bytes{});
  EXPECT_NE(first, second);
  EXPECT_GE(first.size(), 32u);
  EXPECT_EQ(blobs.take(second), Bytes{});
  EXPECT_FALSE(blobs.take(second));
  // The first buffer has not been taken yet, so only clear can explain its absence.
  blobs.clear();
  EXPECT_FALSE(blobs.take(first));
}

} // namespace
