// The SQL service's calls on real database files: names confined to the configuration folder, calls
// on a database not loaded, many threads at once, and the page's call form.
#include "scratch_folder.hpp"
#include "sql_test_fixture.hpp"

#include <atomic>
#include <thread>

namespace {

using tavro::Json;
using tavro::SqlService;
namespace fs = std::filesystem;
using tavro::testing::library_db;
using tavro::testing::no_schema;
using tavro::testing::Sql;

// Each name must be refused before the service touches the disk, whichever way it fails: empty, a
// path separator of either kind, a dot name, a missing or wrong scheme, or a NUL inside.
TEST_F(Sql, DatabaseNamesAreConfinedToTheConfigurationFolder) {
  SqlService sql(config_, no_schema);
  // The last name is built with an explicit length of 10: seven characters of "sqlite:", then a,
  // NUL and b. Without the length the string would end at the NUL and test the plain name
  // "sqlite:a".
  const std::string urls[] = {"sqlite:",
                              "sqlite:../escape.db",
                              "sqlite:/tmp/absolute.db",
                              "sqlite:a/b.db",
                              "sqlite:a\\b.db",
                              "sqlite:..",
                              "sqlite:.",
                              "tavro.db",
                              "file:tavro.db",
                              "sqlite://tavro.db",
                              std::string("sqlite:a\0b", 10)};
  for (const std::string &url : urls)
    EXPECT_FALSE(sql.load(url).ok()) << url;
  // SetUp only names config_ and creates its parent root_, so a missing folder shows that no
  // refused load got as far as preparing one.
  EXPECT_FALSE(fs::exists(config_));
  // This is where "../escape.db" would land, one level above config_.
  EXPECT_FALSE(fs::exists(root_ / "config" / "escape.db"));
  EXPECT_FALSE(fs::exists("/tmp/absolute.db"));
}

// The service keeps the databases it has a schema for and no other: a name beside the library's
// (its journal, its write-ahead log, the instance lock, an in-memory name) opens and creates nothing.
TEST_F(Sql, OnlyTheDatabasesItKeepsAreOpened) {
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  // Listed after the library is loaded, so whatever files the open database has beside it are in
  // both lists and only a new one makes a difference.
  const std::vector<std::string> before = tavro::test_files::names_in(config_);
  for (const std::string url : {"sqlite:tavro.db-journal", "sqlite:tavro.db-wal", "sqlite:tavro.db-shm",
                                "sqlite:instance.lock", "sqlite::memory:", "sqlite:TAVRO.DB",
                                "sqlite:tavro.db ", "sqlite:other.db", "sqlite:tavro-settings.json"}) {
    const auto loaded = sql->load(url);
    ASSERT_FALSE(loaded.ok()) << url;
    EXPECT_EQ(loaded.error(),
              "The database " + url + " is not one this program keeps; it keeps sqlite:tavro.db");
    EXPECT_FALSE(sql->apply("load", {{"db", url}}).ok()) << url;
  }
  EXPECT_EQ(tavro::test_files::names_in(config_), before);
  EXPECT_TRUE(sql->load(library_db).ok());
}

TEST_F(Sql, CallsOnADatabaseThatIsNotLoadedFail) {
  SqlService sql(config_, no_schema);
  EXPECT_FALSE(sql.select(library_db, "SELECT 1", nullptr).ok());
  ASSERT_TRUE(sql.load(library_db).ok());
  // Closing answers whether there was a database to close: true the first time, false the second,
  // and neither is an error.
  EXPECT_TRUE(sql.close(library_db).value());
  EXPECT_FALSE(sql.close(library_db).value());
  const auto after = sql.execute(library_db, "SELECT 1", nullptr);
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "The database sqlite:tavro.db is not loaded");
}

TEST_F(Sql, ServesConcurrentCallsFromManyThreads) {
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  std::vector<std::thread> writers;
  // The threads only count their failures; the check waits until all have been joined.
  std::atomic<int> failures{0};
  for (int writer = 0; writer < 8; ++writer)
    writers.emplace_back([&, writer] {
      for (int i = 0; i < 50; ++i) {
        // Ids such as "3-17" differ between threads and rounds, so no insert can fail on a
        // duplicate key and the final count is 8 × 50 = 400.
        const std::string id = std::to_string(writer) + "-" + std::to_string(i);
        if (!sql->execute(library_db, "INSERT INTO library (id, name) VALUES (?, ?)", {id, "n"}).ok() ||
            !sql->select(library_db, "SELECT COUNT(*) AS n FROM library", nullptr).ok())
          ++failures;
      }
    });
  for (auto &writer : writers)
    writer.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM library")[0]["n"], 400);
}

TEST_F(Sql, ThePageCallFormNamesItsArguments) {
  auto sql = service();
  EXPECT_EQ(sql->apply("load", {{"db", library_db}}).value(), library_db);
  EXPECT_TRUE(sql->apply("execute", {{"db", library_db},
                                     {"query", "INSERT INTO library (id, name) VALUES (?, ?)"},
                                     {"values", {"x", "y"}}})
                  .ok());
  // The values may be left out of a call, but the query may not, and an unknown command such as
  // "drop" is an error.
  EXPECT_EQ(sql->apply("select", {{"db", library_db}, {"query", "SELECT name FROM library"}}).value(),
            Json::parse(R"([{"name":"y"}])"));
  EXPECT_FALSE(sql->apply("select", {{"db", library_db}}).ok());
  EXPECT_FALSE(sql->apply("drop", {{"db", library_db}}).ok());
  EXPECT_EQ(sql->apply("close", {{"db", library_db}}).value(), true);
}

} // namespace
