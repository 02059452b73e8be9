// The record of the changes the page could not store: kept at a fixed size so that writing it needs
// no new room on a full disk, read and emptied by the next start, which names what it held.
#include "lib/core/waiting_writes.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using tavro::test_files::ScratchFolder;

std::string bytes_of(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WaitingWrites, TheRecordKeepsItsSizeAndIsTakenOnceByTheNextStart) {
  ScratchFolder folder("tavro-waiting-writes");
  const auto record = tavro::waiting_writes_record(folder.path());

  // A first start finds nothing and takes the record's room.
  EXPECT_TRUE(tavro::take_waiting_writes_left(record).empty());
  EXPECT_EQ(std::filesystem::file_size(record), tavro::waiting_writes_record_size);

  tavro::WaitingWrites waiting;
  waiting.keep_record_in(record);
  waiting.set({"Highlight deleted", "Tag #motif\nadded"});
  EXPECT_EQ(waiting.list(), (std::vector<std::string>{"Highlight deleted", "Tag #motif\nadded"}));
  EXPECT_EQ(std::filesystem::file_size(record), tavro::waiting_writes_record_size);

  // The next start reads what was left, one change a line, and empties the record in place.
  const auto left = tavro::take_waiting_writes_left(record);
  EXPECT_EQ(left, (std::vector<std::string>{"Highlight deleted", "Tag #motif added"}));
  EXPECT_EQ(tavro::waiting_writes_left_notice(left),
            "When Tavro last closed, these changes had not reached the disk and are lost: Highlight deleted; "
            "Tag #motif added");
  EXPECT_EQ(bytes_of(record), std::string(tavro::waiting_writes_record_size, '\0'));
  EXPECT_TRUE(tavro::take_waiting_writes_left(record).empty());
  EXPECT_EQ(tavro::waiting_writes_left_notice({}), "");

  // Everything stored again: the list empties and so does the record.
  waiting.set({"Bookmark removed"});
  waiting.set({});
  EXPECT_TRUE(waiting.list().empty());
  EXPECT_TRUE(tavro::take_waiting_writes_left(record).empty());
}

TEST(WaitingWrites, ALongListIsCutToTheRecordsSize) {
  ScratchFolder folder("tavro-waiting-writes");
  const auto record = tavro::waiting_writes_record(folder.path());
  const std::vector<std::string> many(1000, std::string(150, 'x'));
  ASSERT_TRUE(tavro::write_waiting_writes(record, many));
  EXPECT_EQ(std::filesystem::file_size(record), tavro::waiting_writes_record_size);
  const auto left = tavro::take_waiting_writes_left(record);
  EXPECT_FALSE(left.empty());
  EXPECT_LT(left.size(), many.size());
  for (const std::string &change : left)
    EXPECT_EQ(change, many.front());
}

} // namespace
