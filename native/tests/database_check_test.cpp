/*
 * Exercises the check that looks at a library database before it is used, always inside a scratch
 * folder. Each test puts a file in place as tavro.db, calls set_aside_damaged_database with the
 * folder and the file name, and then inspects both the returned notice and the files left on disk.
 * A returned text means the file was moved to a .damaged name; nullopt means nothing was done.
 */
#include "lib/core/database_check.hpp"

#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;

class DatabaseCheck : public ::testing::Test {
protected:
  tavro::test_files::ScratchFolder scratch_{"tavro-dbcheck"};
  // Initialised from scratch_, so it has to stay declared after it.
  const fs::path root_ = scratch_.path();

  static void write(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with non-empty content
  // also shows that the file is there.
  static std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A real library database of a few hundred kilobytes.
  void make_database(const fs::path &path) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // 3000 rows with a title of 100 characters make at least 300,000 bytes, so the file spans many
    // pages and cutting it in half loses real content.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE library (id TEXT PRIMARY KEY, title TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO library SELECT 'lib-' || i, printf('%.100c', 'x') FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before anyone reads the file, so that the tests see finished bytes and no open
    // connection.
    sqlite3_close(db);
  }
  fs::path db() const { return root_ / "tavro.db"; }
};

TEST_F(DatabaseCheck, ADamagedDatabaseIsSetAsideAndTold) {
  make_database(root_ / "sound.db");
  const std::string sound = read(root_ / "sound.db");
  struct Case {
    const char *label;
    std::string content;
    const char *notice;
  };
  // The half file still begins with a valid SQLite header, so looking at the first bytes alone
  // would not reveal that damage.
  const Case cases[] = {
      {"empty", "",
       "The library database tavro.db was empty (0 bytes). It is kept as tavro.db.damaged and a new, empty "
       "library was started."},
      {"garbage", std::string(4096, '\x5a'),
       "The library database tavro.db was damaged and could not be read. It is kept as tavro.db.damaged and "
       "a new, empty library was started."},
      {"shorter than its header", "SQLite format 3",
       "The library database tavro.db was damaged and could not be read. It is kept as tavro.db.damaged and "
       "a new, empty library was started."},
      {"cut in half", sound.substr(0, sound.size() / 2),
       "The library database tavro.db was damaged and could not be read. It is kept as tavro.db.damaged and "
       "a new, empty library was started."},
  };
  for (const Case &c : cases) {
    // Frees the name for the next case; with the earlier copy still there the notice would name
    // tavro.db.damaged-2 instead.
    fs::remove(root_ / "tavro.db.damaged");
    write(db(), c.content);
    EXPECT_EQ(tavro::set_aside_damaged_database(root_, "tavro.db"), std::optional<std::string>(c.notice))
        << c.label;
    EXPECT_FALSE(fs::exists(db())) << c.label;
    EXPECT_EQ(read(root_ / "tavro.db.damaged"), c.content) << c.label;
  }
}

TEST_F(DatabaseCheck, ASoundOrMissingDatabaseIsLeftAlone) {
  EXPECT_EQ(tavro::set_aside_damaged_database(root_, "tavro.db"), std::nullopt);
  make_database(db());
  const std::string before = read(db());
  EXPECT_EQ(tavro::set_aside_damaged_database(root_, "tavro.db"), std::nullopt);
  // The check may open a sound database but must not change a byte of it.
  EXPECT_EQ(read(db()), before);
  EXPECT_FALSE(fs::exists(root_ / "tavro.db.damaged"));
}

TEST_F(DatabaseCheck, AnEarlierCopyIsNeverWrittenOverAndTheJournalGoesAlong) {
  write(root_ / "tavro.db.damaged", "older");
  write(db(), "not a database at all, but long enough to have a header of a hundred bytes "
              "..........................");
  write(root_ / "tavro.db-shm", "shared memory");
  const auto notice = tavro::set_aside_damaged_database(root_, "tavro.db");
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("kept as tavro.db.damaged-2"), std::string::npos) << *notice;
  EXPECT_EQ(read(root_ / "tavro.db.damaged"), "older");
  // The side file takes the new name of its database plus its own suffix: tavro.db-shm becomes
  // tavro.db.damaged-2-shm, so the pair still belongs together.
  EXPECT_EQ(read(root_ / "tavro.db.damaged-2-shm"), "shared memory");
  EXPECT_FALSE(fs::exists(root_ / "tavro.db-shm"));
}

} // namespace
