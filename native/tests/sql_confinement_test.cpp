// What bounds the page's statements, on real database files: nothing they send reaches another
// file or loads code, and a statement past its time limit is stopped.
#include "sql_test_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <sqlite3.h>

namespace {

using tavro::SqlService;
namespace fs = std::filesystem;
using tavro::testing::library_db;
using tavro::testing::no_schema;
using tavro::testing::Sql;

// Nothing the page sends may reach another file or load code; the library's own statements still run.
TEST_F(Sql, StatementsAreConfinedToTheirOwnDatabaseFile) {
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  const fs::path outside = root_ / "outside.db";
  const std::string quoted = "'" + outside.string() + "'";

  struct Case {
    const char *what;
    std::string query;
    bool select;
  };
  const std::vector<Case> refused = {
      {"attach a new file", "ATTACH DATABASE " + quoted + " AS other", false},
      {"attach in memory", "ATTACH DATABASE ':memory:' AS other", false},
      {"detach", "DETACH DATABASE main", false},
      {"copy the library elsewhere", "VACUUM INTO " + quoted, false},
      {"load code", "SELECT load_extension('/tmp/anything.so')", true},
      {"register a tokenizer from a pointer", "SELECT fts3_tokenizer('evil', x'4141414141414141')", true},
      {"read a tokenizer's code address", "SELECT hex(fts3_tokenizer('simple'))", true},
      {"the same in another case", "SELECT FTS3_Tokenizer('porter')", true},
      {"unlock the schema", "PRAGMA writable_schema = ON", false},
      {"read the schema lock", "PRAGMA writable_schema", true},
      {"rewrite the schema cookie", "PRAGMA schema_version = 99", false},
      {"trust the schema", "PRAGMA trusted_schema = ON", false},
      {"move temporary files", "PRAGMA temp_store_directory = '/tmp'", false},
  };
  for (const Case &c : refused) {
    const auto answer = c.select ? sql->select(library_db, c.query, nullptr).ok()
                                 : sql->execute(library_db, c.query, nullptr).ok();
    EXPECT_FALSE(answer) << c.what;
  }
  EXPECT_FALSE(fs::exists(outside));

  // A pointer bound to a placeholder passes SQLite's own tokenizer switch; the refusal must hold there
  // too, and a table naming the tokenizer fails cleanly instead of calling into the pointer.
  EXPECT_FALSE(sql->select(library_db, "SELECT fts3_tokenizer('evil', ?)", {"AAAAAAAA"}).ok());
  EXPECT_FALSE(
      sql->execute(library_db, "CREATE VIRTUAL TABLE temp.boom USING fts3(tokenize=evil)", nullptr).ok());
  EXPECT_TRUE(sql->execute(library_db, "CREATE VIRTUAL TABLE temp.words USING fts5(body)", nullptr).ok());

  // The statements the page's library store makes, next to the pragmas it may read.
  EXPECT_TRUE(
      sql->execute(library_db, "INSERT OR REPLACE INTO library (id, name) VALUES (?, ?)", {"a", "b"}).ok());
  EXPECT_TRUE(sql->execute(library_db, "UPDATE library SET title = ? WHERE id = ?", {"t", "a"}).ok());
  EXPECT_EQ(rows(*sql, "SELECT title FROM library WHERE id = ?", {"a"})[0]["title"], "t");
  EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM pragma_table_info('library')")[0]["n"], 22);
  EXPECT_TRUE(sql->select(library_db, "PRAGMA schema_version", nullptr).ok());
  EXPECT_TRUE(sql->execute(library_db, "DELETE FROM library WHERE id = ?", {"a"}).ok());
  EXPECT_TRUE(sql->execute(library_db, "CREATE TABLE IF NOT EXISTS scratch (x)", nullptr).ok());
}

// Triggers and views would be code of the page's kept in the library file, run later by statements
// of the program's own; the schema has none, so the page may make none, and one already in a file
// (planted by an older version) never runs.
TEST_F(Sql, ThePageMakesNoTriggerOrViewAndNoneInTheFileRuns) {
  {
    auto sql = service();
    ASSERT_TRUE(sql->load(library_db).ok());
    for (const char *statement :
         {"CREATE TRIGGER planted AFTER INSERT ON library BEGIN DELETE FROM library; END",
          "CREATE TEMP TRIGGER planted AFTER INSERT ON library BEGIN DELETE FROM library; END",
          "CREATE TRIGGER IF NOT EXISTS planted BEFORE UPDATE ON library BEGIN SELECT 1; END",
          "create trigger planted instead of insert on library begin select 1; end",
          "CREATE VIEW everything AS SELECT * FROM library",
          "CREATE TEMP VIEW everything AS SELECT * FROM library",
          "CREATE VIEW IF NOT EXISTS everything AS SELECT id FROM library"}) {
      const auto made = sql->execute(library_db, statement, nullptr);
      EXPECT_FALSE(made.ok()) << statement;
    }
    EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM sqlite_master WHERE type IN ('trigger', 'view')")[0]["n"],
              0);
    EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM sqlite_temp_master")[0]["n"], 0);
  }

  // A trigger written into the file by other means: the library's statements run as if it were not.
  {
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open((config_ / "tavro.db").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER planted AFTER INSERT ON library BEGIN DELETE FROM library; END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  ASSERT_TRUE(sql->execute(library_db, "INSERT INTO library (id, name) VALUES (?, ?)", {"kept", "n"}).ok());
  EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM library")[0]["n"], 1);
  // The schema's own statements keep working: tables, indexes and a fresh migration.
  EXPECT_TRUE(sql->execute(library_db, "CREATE TABLE IF NOT EXISTS scratch (x)", nullptr).ok());
  EXPECT_TRUE(sql->execute(library_db, "CREATE INDEX IF NOT EXISTS scratch_x ON scratch(x)", nullptr).ok());
  EXPECT_TRUE(sql->execute(library_db, "DROP TRIGGER planted", nullptr).ok());
}

// The test-only setting lets the end-to-end tests make a write fail at a chosen row; without it, or
// with any other value, triggers stay refused.
TEST_F(Sql, OnlyTheTestSettingLetsThePageMakeATriggerThatRuns) {
  for (const char *value : {"0", "yes", ""}) {
    setenv("TAVRO_TEST_PAGE_TRIGGERS", value, 1);
    auto sql = service();
    ASSERT_TRUE(sql->load(library_db).ok());
    EXPECT_FALSE(sql->execute(library_db,
                              "CREATE TEMP TRIGGER refuse BEFORE INSERT ON library BEGIN SELECT 1; END",
                              nullptr)
                     .ok())
        << value;
  }
  setenv("TAVRO_TEST_PAGE_TRIGGERS", "1", 1);
  {
    auto sql = service();
    ASSERT_TRUE(sql->load(library_db).ok());
    ASSERT_TRUE(sql->execute(library_db,
                             "CREATE TEMP TRIGGER refuse BEFORE INSERT ON library BEGIN SELECT "
                             "RAISE(ABORT, 'refused by the test'); END",
                             nullptr)
                    .ok());
    const auto inserted =
        sql->execute(library_db, "INSERT INTO library (id, name) VALUES (?, ?)", {"a", "n"});
    ASSERT_FALSE(inserted.ok());
    EXPECT_NE(inserted.error().find("refused by the test"), std::string::npos) << inserted.error();
  }
  unsetenv("TAVRO_TEST_PAGE_TRIGGERS");
}

// A statement that would run for minutes is stopped at the service's limit: it answers a clear error,
// leaves no change behind, and the calls waiting behind it run.
TEST_F(Sql, AStatementPastItsTimeLimitIsStoppedAndChangesNothing) {
  SqlService sql(config_, no_schema, std::chrono::milliseconds(300));
  ASSERT_TRUE(sql.load(library_db).ok());
  ASSERT_TRUE(sql.execute(library_db, "CREATE TABLE t (n INTEGER)", nullptr).ok());
  ASSERT_TRUE(sql.execute(library_db, "INSERT INTO t VALUES (1)", nullptr).ok());
  const std::string endless =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 30000000000) ";

  const auto started = std::chrono::steady_clock::now();
  auto selected = sql.select_text(library_db, endless + "SELECT count(*) AS n FROM c", nullptr);
  ASSERT_FALSE(selected.ok());
  EXPECT_NE(selected.error().find("ran for more than 300 ms and was stopped"), std::string::npos)
      << selected.error();
  auto inserted = sql.execute(library_db, endless + "INSERT INTO t SELECT n FROM c", nullptr);
  ASSERT_FALSE(inserted.ok());
  EXPECT_NE(inserted.error().find("was stopped"), std::string::npos) << inserted.error();
  // Both were stopped near the limit, far from the hours the statements would take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

  EXPECT_EQ(rows(sql, "SELECT count(*) AS n FROM t")[0]["n"], 1);
  EXPECT_TRUE(sql.execute(library_db, "INSERT INTO t VALUES (2)", nullptr).ok());
  EXPECT_EQ(rows(sql, "SELECT count(*) AS n FROM t")[0]["n"], 2);
}

} // namespace
