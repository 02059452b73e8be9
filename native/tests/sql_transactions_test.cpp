// The SQL service's transactions, on real database files: the library schema's migrations, each
// applied in a transaction of its own, databases it cannot vouch for, and a statement stopped inside
// the page's transaction.
#include "sql_test_fixture.hpp"

#include <chrono>

namespace {

using tavro::Json;
using tavro::Migration;
using tavro::SqlService;
namespace fs = std::filesystem;
using tavro::testing::library_db;
using tavro::testing::no_schema;
using tavro::testing::Sql;

// The order matters, since column_names reads by cid and the lists are compared as they stand. The
// first 20 columns come from version 1, then read_status from version 2 and custom_cover from
// version 3. Later versions leave this table's columns alone, so the list also holds for a
// database at version 6.
const std::vector<std::string> library_columns_v3 = {
    "id",         "name",        "title",        "author",       "file_type",  "size",
    "added_at",   "last_opened", "last_page",    "total_pages",  "word_count", "cover",
    "folder",     "subjects",    "content_hash", "needs_reopen", "native_fs",  "from_tvb",
    "tvb_source", "gut_id",      "read_status",  "custom_cover"};

// An empty folder is the starting point: loading must create the folder and the file, then run
// every migration in turn. The result is read back through SQLite's own catalogue, so a changed
// table, index or recorded version shows up here.
TEST_F(Sql, FirstLoadCreatesTheFileAndTheWholeSchema) {
  auto sql = service();
  ASSERT_EQ(sql->load(library_db).value(), library_db);
  EXPECT_TRUE(fs::is_regular_file(config_ / "tavro.db"));

  EXPECT_EQ(column_names(*sql, "library"), library_columns_v3);
  EXPECT_EQ(column_names(*sql, "highlights"),
            (std::vector<std::string>{"id", "book_key", "text", "color", "page", "note", "tags", "epub_href",
                                      "ts"}));
  EXPECT_EQ(column_names(*sql, "bookmarks"),
            (std::vector<std::string>{"id", "book_key", "label", "page", "epub_href", "ts"}));
  EXPECT_EQ(column_names(*sql, "sessions"),
            (std::vector<std::string>{"id", "book_key", "book_title", "date", "duration", "start_page",
                                      "end_page", "pages"}));
  // The name filter keeps out the indexes SQLite makes by itself for key and unique constraints,
  // whose names start with sqlite_autoindex.
  const Json indexes =
      rows(*sql, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                 "'idx_%' ORDER BY name");
  EXPECT_EQ(indexes, Json::parse(R"([{"name":"idx_bookmarks_book","tbl_name":"bookmarks"},
                                     {"name":"idx_full_text_parts_book","tbl_name":"full_text_parts"},
                                     {"name":"idx_full_text_parts_older","tbl_name":"full_text_parts"},
                                     {"name":"idx_highlights_book","tbl_name":"highlights"},
                                     {"name":"idx_library_summaries","tbl_name":"library"},
                                     {"name":"idx_sessions_book","tbl_name":"sessions"},
                                     {"name":"idx_sessions_date","tbl_name":"sessions"}])"));
  // recorded_versions returns only rows marked as successful, so this also shows that no migration
  // was left half done.
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // Rows are ordered by version, so index n holds version n + 1: descriptions[5] belongs to
  // version 6.
  const Json descriptions = rows(*sql, "SELECT description FROM _tavro_migrations ORDER BY version");
  EXPECT_EQ(descriptions[0]["description"], "create library/highlights/bookmarks/sessions tables");
  EXPECT_EQ(descriptions[1]["description"], "add read_status column to library");
  EXPECT_EQ(descriptions[2]["description"], "add custom_cover column to library");
  EXPECT_EQ(descriptions[3]["description"], "create full_text_parts table for library search");
  EXPECT_EQ(descriptions[5]["description"], "cut full_text_parts at every sentence");
}

// Only id and name are given, so every other value read back comes from the schema. A changed
// default in a migration would alter what the page sees for rows that leave the column out.
TEST_F(Sql, AMinimalLibraryRowGetsTheSchemaDefaults) {
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  ASSERT_TRUE(
      sql->execute(library_db, "INSERT INTO library (id, name) VALUES (?, ?)", {"b1", "Book.pdf"}).ok());
  const Json row = rows(*sql, "SELECT * FROM library")[0];
  // Null and zero are told apart here: an unset title is null, while an unset size is 0. last_page
  // starts at 1, and subjects is the text of an empty JSON array, not an array.
  const struct {
    const char *column;
    Json value;
  } expected[] = {
      {"id", "b1"},
      {"name", "Book.pdf"},
      {"title", nullptr},
      {"author", nullptr},
      {"file_type", nullptr},
      {"size", 0},
      {"added_at", 0},
      {"last_opened", 0},
      {"last_page", 1},
      {"total_pages", 0},
      {"word_count", 0},
      {"cover", nullptr},
      {"folder", nullptr},
      {"subjects", "[]"},
      {"content_hash", nullptr},
      {"needs_reopen", 0},
      {"native_fs", 0},
      {"from_tvb", 0},
      {"tvb_source", nullptr},
      {"gut_id", nullptr},
      {"read_status", nullptr},
      {"custom_cover", nullptr},
  };
  // The loop below looks up only the columns listed, so the count is what catches a column added
  // to the schema without an entry here.
  EXPECT_EQ(row.size(), std::size(expected));
  for (const auto &e : expected)
    EXPECT_EQ(row[e.column], e.value) << e.column;

  // A plain INSERT with an id already present is refused, and the caller gets SQLite's own message
  // unchanged.
  const auto duplicate =
      sql->execute(library_db, "INSERT INTO library (id, name) VALUES ('b1', 'x')", nullptr);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), "UNIQUE constraint failed: library.id");
}

// Covers both ways a database is loaded twice: again on a service that already has it open, and by
// a new service that finds the file on disk.
TEST_F(Sql, LoadingAgainChangesNothing) {
  {
    // The inner scope destroys this service before the next one is made, so the second really
    // opens the file afresh.
    auto sql = service();
    ASSERT_TRUE(sql->load(library_db).ok());
    ASSERT_TRUE(
        sql->execute(library_db, "INSERT INTO library (id, name) VALUES ('kept', 'k')", nullptr).ok());
    EXPECT_TRUE(sql->load(library_db).ok()); // the same process
  }
  auto sql = service(); // a later process
  ASSERT_TRUE(sql->load(library_db).ok());
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // Counts every record, whatever its success mark, so a migration recorded twice or a failed
  // attempt would show here even if recorded_versions did not reveal it.
  EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM _tavro_migrations")[0]["n"], 6);
  EXPECT_EQ(column_names(*sql, "library"), library_columns_v3);
  EXPECT_EQ(rows(*sql, "SELECT id FROM library"), Json::parse(R"([{"id":"kept"}])"));
}

// An upgraded file must end up with the same column order as a new one, because both are compared
// with the same list.
TEST_F(Sql, ADatabaseAtVersionOneGainsTheTwoLaterColumnsAtTheEnd) {
  {
    // Passing only the first migration makes the file as it stood at version 1: 20 columns, the
    // full 22 less read_status and custom_cover.
    auto sql = service({tavro::library_schema_migrations()[0]});
    ASSERT_TRUE(sql->load(library_db).ok());
    EXPECT_EQ(column_names(*sql, "library").size(), 20u);
  }
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  EXPECT_EQ(column_names(*sql, "library"), library_columns_v3);
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

// Starts from a file at version 3 with a row in it, then loads it with the full list. Only
// versions 4 to 6 are left to run, and the row must survive them.
TEST_F(Sql, ADatabaseAtVersionThreeGainsTheFullTextPartsAndKeepsItsRows) {
  {
    auto first_three = tavro::library_schema_migrations();
    // The list is in version order, so cutting it to three entries leaves versions 1 to 3.
    first_three.resize(3);
    auto sql = service(first_three);
    ASSERT_TRUE(sql->load(library_db).ok());
    ASSERT_TRUE(
        sql->execute(library_db, "INSERT INTO library (id, name) VALUES ('kept', 'k')", nullptr).ok());
    EXPECT_TRUE(column_names(*sql, "full_text_parts").empty());
  }
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rows(*sql, "SELECT id FROM library"), Json::parse(R"([{"id":"kept"}])"));
  EXPECT_EQ(column_names(*sql, "full_text_parts"),
            (std::vector<std::string>{"book_id", "seq", "start", "total", "folded", "text", "unit"}));
  EXPECT_EQ(rows(*sql, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'full_text_parts' "
                       "ORDER BY name"),
            Json::parse(R"([{"name":"idx_full_text_parts_book"},{"name":"idx_full_text_parts_older"}])"));

  // unit is not named, so these rows rely on its default. The book and the sequence number are the
  // only values that vary, which lets the inserts below probe the unique key.
  const std::string insert = "INSERT INTO full_text_parts (book_id, seq, start, total, folded, text) "
                             "VALUES (?, ?, 0, 5, 'hello', 'Hello')";
  ASSERT_TRUE(sql->execute(library_db, insert, {"b1", 0}).ok());
  // The same seq under another book is accepted, while repeating the pair b1 and 0 is refused: the
  // key covers both columns together, not seq alone.
  ASSERT_TRUE(sql->execute(library_db, insert, {"b2", 0}).ok());
  const auto twice = sql->execute(library_db, insert, {"b1", 0});
  ASSERT_FALSE(twice.ok());
  EXPECT_NE(twice.error().find("UNIQUE"), std::string::npos) << twice.error();
}

// Copies written before rows were cut at every sentence keep their text and read as parts of
// several sentences (unit 0); rows written now say what they hold.
TEST_F(Sql, ADatabaseAtVersionFiveKeepsItsCopiesAsPartsOfSeveralSentences) {
  {
    auto first_five = tavro::library_schema_migrations();
    // Leaves versions 1 to 5, the schema before full_text_parts had its unit column.
    first_five.resize(5);
    auto sql = service(first_five);
    ASSERT_TRUE(sql->load(library_db).ok());
    // Six values without column names fit only while the table has six columns. Version 6 adds a
    // seventh, which is why the insert further down names its columns.
    ASSERT_TRUE(sql->execute(library_db,
                             "INSERT INTO full_text_parts VALUES ('old', 0, 0, 44, "
                             "'one sentence here. and another one here.', "
                             "'One sentence here. And another one here.')",
                             nullptr)
                    .ok());
  }
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // The old row was written without a unit, so the 0 read here was supplied by version 6, and its
  // text is unchanged.
  EXPECT_EQ(rows(*sql, "SELECT book_id, unit, text FROM full_text_parts"),
            Json::parse(R"([{"book_id":"old","unit":0,"text":"One sentence here. And another one here."}])"));
  ASSERT_TRUE(
      sql->execute(
             library_db,
             "INSERT INTO full_text_parts (book_id, seq, start, total, folded, text, unit) "
             "VALUES ('new', 0, 0, 30, 'a sentence of its own here.', 'A sentence of its own here.', 1)",
             nullptr)
          .ok());
  EXPECT_EQ(rows(*sql, "SELECT book_id FROM full_text_parts WHERE unit = 1"),
            Json::parse(R"([{"book_id":"new"}])"));
  // The page's look-up of the books still kept in parts reads the partial index only.
  const Json plan =
      rows(*sql, "EXPLAIN QUERY PLAN SELECT DISTINCT book_id FROM full_text_parts WHERE unit = 0");
  ASSERT_FALSE(plan.empty());
  // The whole plan is searched, not its first row, since DISTINCT may add steps of its own around
  // the index read.
  EXPECT_NE(plan.dump().find("idx_full_text_parts_older"), std::string::npos) << plan.dump();
  // The row written with unit 1 must not appear, or the page would take a book already cut by
  // sentence for an older copy.
  EXPECT_EQ(rows(*sql, "SELECT DISTINCT book_id FROM full_text_parts WHERE unit = 0"),
            Json::parse(R"([{"book_id":"old"}])"));
}

// The library window's read of every record without its covers (the page's query, as written there)
// is answered from one index, so it never walks the rows' cover pages; its rows and order are those
// of the table.
TEST_F(Sql, TheRecordsWithoutCoversAreReadFromTheirIndex) {
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  const std::string insert =
      "INSERT INTO library (id, name, last_opened, cover, custom_cover) VALUES (?, ?, ?, ?, ?)";
  // The two rows cover every form of cover: a long text and a null here, an empty text and a short
  // one in the next row. Null and empty must both read as having none. At SQLite's default page
  // size of 4096 bytes, 30000 characters do not fit in one page and spill over into others.
  ASSERT_TRUE(sql->execute(library_db, insert, {"old", "a", 1, std::string(30000, 'A'), nullptr}).ok());
  ASSERT_TRUE(sql->execute(library_db, insert, {"new", "b", 2, "", "data:x"}).ok());
  // Kept in step with the page's query: a column added there or a differently written expression
  // can make SQLite choose another plan, and this test would no longer speak for the page.
  const std::string summaries =
      "SELECT id, name, title, author, file_type, size, added_at, last_opened, last_page, total_pages, "
      "word_count, "
      "folder, subjects, content_hash, needs_reopen, native_fs, from_tvb, tvb_source, gut_id, read_status, "
      "(cover IS NOT NULL AND cover <> '') AS has_cover, (custom_cover IS NOT NULL AND custom_cover <> '') "
      "AS "
      "has_custom_cover FROM library ORDER BY last_opened DESC";
  // Each plan row is one step. A sort would be listed separately, as a temporary B-tree for ORDER
  // BY, so a single row shows that the index also supplies the descending order of last_opened.
  const Json plan = rows(*sql, "EXPLAIN QUERY PLAN " + summaries);
  ASSERT_EQ(plan.size(), 1u) << plan.dump();
  EXPECT_NE(plan[0]["detail"].get<std::string>().find("idx_library_summaries"), std::string::npos)
      << plan.dump();
  const Json read = rows(*sql, summaries);
  ASSERT_EQ(read.size(), 2u);
  // "new" was inserted second but has last_opened 2 against 1, so it comes first. Its empty cover
  // counts as none.
  EXPECT_EQ(read[0]["id"], "new");
  EXPECT_EQ(read[0]["has_cover"], 0);
  EXPECT_EQ(read[0]["has_custom_cover"], 1);
  EXPECT_EQ(read[1]["has_cover"], 1);
  EXPECT_EQ(read[1]["has_custom_cover"], 0);
}

// Each migration commits together with its own record. A failure therefore undoes that migration
// alone, while those before it stay applied and recorded.
TEST_F(Sql, AFailingMigrationLeavesNeitherItsChangesNorItsRecord) {
  // The first statement of migration 2 is valid and the second fails, so second_table exists for a
  // moment. Had the first statement failed, the test could not tell a rollback from a migration
  // that never began.
  const std::vector<Migration> migrations = {
      {1, "first", "CREATE TABLE first_table (x INTEGER);"},
      {2, "second", "CREATE TABLE second_table (x INTEGER); INSERT INTO no_such_table VALUES (1);"},
  };
  {
    auto sql = service(migrations);
    // The load as a whole fails even though migration 1 was committed, and the error names both
    // the version and SQLite's reason.
    const auto loaded = sql->load(library_db);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find("migration 2"), std::string::npos) << loaded.error();
    EXPECT_NE(loaded.error().find("no such table: no_such_table"), std::string::npos) << loaded.error();
  }
  SqlService inspect(config_, no_schema); // no migrations: opens the file as it is
  ASSERT_TRUE(inspect.load(library_db).ok());
  // Version 1 is still recorded and version 2 has no successful record. Together with the table
  // list below, this shows that the record and the changes agree.
  EXPECT_EQ(recorded_versions(inspect), std::vector<std::int64_t>{1});
  EXPECT_EQ(rows(inspect, "SELECT name FROM sqlite_master WHERE name LIKE '%_table' ORDER BY name"),
            Json::parse(R"([{"name":"first_table"}])"));
}

// A file whose migration history does not match the program's own list must not be opened, since
// its schema could differ from what the statements expect. Each case damages the history in one
// way and expects an error naming the version concerned.
TEST_F(Sql, RefusesADatabaseItCannotVouchFor) {
  // The versions differ on purpose: 2 has a foreign checksum, 9 is beyond the six known, and 3 is
  // marked as not finished. The error must point to that one and not merely fail.
  const struct {
    const char *label;
    const char *tamper;
    const char *expected;
  } cases[] = {
      {"changed SQL", "UPDATE _tavro_migrations SET checksum = 'other' WHERE version = 2", "migration 2"},
      {"unknown version", "INSERT INTO _tavro_migrations VALUES (9, 'later', 0, 1, 'x', 0)", "migration 9"},
      {"partly applied", "UPDATE _tavro_migrations SET success = 0 WHERE version = 3", "migration 3"},
  };
  for (const auto &c : cases) {
    // Each case starts from a new, intact database; otherwise the damage of the case before would
    // make the load fail first.
    fs::remove_all(config_);
    // The temporary service is destroyed at the end of this statement, so its connection is closed
    // before the file is tampered with.
    ASSERT_TRUE(service()->load(library_db).ok());
    {
      // With no migrations to compare, this service opens the file and can change the history
      // table. The inner scope closes it before the checked load.
      SqlService raw(config_, no_schema);
      ASSERT_TRUE(raw.load(library_db).ok());
      ASSERT_TRUE(raw.execute(library_db, c.tamper, nullptr).ok()) << c.label;
    }
    const auto loaded = service()->load(library_db);
    ASSERT_FALSE(loaded.ok()) << c.label;
    EXPECT_NE(loaded.error().find(c.expected), std::string::npos) << c.label << ": " << loaded.error();
  }
}

// Past the limit inside a transaction, SQLite rolls the whole transaction back, not only the
// statement: the error says so, since the caller's earlier writes in it are gone too. Without a
// transaction, or when the transaction survives (a read), the statement's own text stands.
TEST_F(Sql, AStatementPastItsLimitInATransactionSaysTheWholeTransactionWasRolledBack) {
  // The limit applies to each statement, not to the transaction: the quick statements below pass,
  // and only the two kinds built on the endless query reach 300 ms.
  SqlService sql(config_, no_schema, std::chrono::milliseconds(300));
  ASSERT_TRUE(sql.load(library_db).ok());
  ASSERT_TRUE(sql.execute(library_db, "CREATE TABLE t (n INTEGER)", nullptr).ok());
  // Counts up to 30 billion, far more than fits in the limit. The text is only the WITH clause, so
  // it can be put before either a SELECT or an INSERT.
  const std::string endless =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 30000000000) ";

  // The transaction spans several calls, which works because they all reach the same open
  // connection.
  ASSERT_TRUE(sql.execute(library_db, "BEGIN IMMEDIATE", nullptr).ok());
  ASSERT_TRUE(sql.execute(library_db, "INSERT INTO t VALUES (1)", nullptr).ok());
  auto read = sql.select_text(library_db, endless + "SELECT count(*) AS n FROM c", nullptr);
  ASSERT_FALSE(read.ok());
  // A stopped read changes nothing, so SQLite keeps the transaction open. The error must not
  // mention a transaction, or the caller would believe its earlier insert was lost.
  EXPECT_NE(read.error().find("nothing it changed was kept"), std::string::npos) << read.error();
  EXPECT_EQ(read.error().find("transaction"), std::string::npos) << read.error();
  // The interrupted read left the transaction open, with its write.
  EXPECT_EQ(rows(sql, "SELECT count(*) AS n FROM t")[0]["n"], 1);

  // The same endless query, now writing. Interrupting a write makes SQLite roll back the open
  // transaction, so the row inserted before it goes as well.
  auto written = sql.execute(library_db, endless + "INSERT INTO t SELECT n FROM c", nullptr);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("ran for more than 300 ms and was stopped; its whole transaction was rolled "
                                 "back: nothing written in it was kept"),
            std::string::npos)
      << written.error();
  // It is gone, the first insert with it, and no transaction is left to commit.
  EXPECT_EQ(rows(sql, "SELECT count(*) AS n FROM t")[0]["n"], 0);
  // A caller that missed the error and went on to commit gets a second one here, not a false
  // success.
  auto committed = sql.execute(library_db, "COMMIT", nullptr);
  EXPECT_FALSE(committed.ok());

  // Outside a transaction the text is the statement's own.
  auto alone = sql.execute(library_db, endless + "INSERT INTO t SELECT n FROM c", nullptr);
  // With no transaction open, the stopped insert is undone by itself and the message returns to
  // the shorter form. This shows that the wording follows the state at that moment, not the
  // earlier rollback.
  ASSERT_FALSE(alone.ok());
  EXPECT_NE(alone.error().find("nothing it changed was kept"), std::string::npos) << alone.error();
  EXPECT_EQ(alone.error().find("transaction"), std::string::npos) << alone.error();
}

} // namespace
