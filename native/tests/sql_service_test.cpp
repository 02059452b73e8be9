#include "lib/core/sql_service.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tavro::Json;
using tavro::Migration;
using tavro::SqlService;

constexpr const char *library_db = "sqlite:tavro.db";

class Sql : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavro-sql-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ / "config" / "com.example";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<SqlService>
  service(std::vector<Migration> migrations = tavro::library_schema_migrations()) {
    return std::make_unique<SqlService>(
        config_, std::map<std::string, std::vector<Migration>>{{library_db, std::move(migrations)}});
  }

  static Json rows(SqlService &sql, const std::string &query, const Json &values = Json::array()) {
    auto selected = sql.select(library_db, query, values);
    EXPECT_TRUE(selected.ok()) << query << ": " << (selected.ok() ? "" : selected.error());
    return selected.ok() ? selected.value() : Json::array();
  }

  static std::vector<std::string> column_names(SqlService &sql, const std::string &table) {
    std::vector<std::string> names;
    for (const Json &row :
         rows(sql, "SELECT name FROM pragma_table_info(?) ORDER BY cid", Json::array({table})))
      names.push_back(row["name"]);
    return names;
  }

  static std::vector<std::int64_t> recorded_versions(SqlService &sql) {
    std::vector<std::int64_t> versions;
    for (const Json &row :
         rows(sql, "SELECT version FROM _tavro_migrations WHERE success = 1 ORDER BY version"))
      versions.push_back(row["version"]);
    return versions;
  }

  fs::path root_, config_;
};

const std::vector<std::string> library_columns_v3 = {
    "id",         "name",        "title",        "author",       "file_type",  "size",
    "added_at",   "last_opened", "last_page",    "total_pages",  "word_count", "cover",
    "folder",     "subjects",    "content_hash", "needs_reopen", "native_fs",  "from_tvb",
    "tvb_source", "gut_id",      "read_status",  "custom_cover"};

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
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  const Json descriptions = rows(*sql, "SELECT description FROM _tavro_migrations ORDER BY version");
  EXPECT_EQ(descriptions[0]["description"], "create library/highlights/bookmarks/sessions tables");
  EXPECT_EQ(descriptions[1]["description"], "add read_status column to library");
  EXPECT_EQ(descriptions[2]["description"], "add custom_cover column to library");
  EXPECT_EQ(descriptions[3]["description"], "create full_text_parts table for library search");
  EXPECT_EQ(descriptions[5]["description"], "cut full_text_parts at every sentence");
}

TEST_F(Sql, AMinimalLibraryRowGetsTheSchemaDefaults) {
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  ASSERT_TRUE(
      sql->execute(library_db, "INSERT INTO library (id, name) VALUES (?, ?)", {"b1", "Book.pdf"}).ok());
  const Json row = rows(*sql, "SELECT * FROM library")[0];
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
  EXPECT_EQ(row.size(), std::size(expected));
  for (const auto &e : expected)
    EXPECT_EQ(row[e.column], e.value) << e.column;

  const auto duplicate =
      sql->execute(library_db, "INSERT INTO library (id, name) VALUES ('b1', 'x')", nullptr);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), "UNIQUE constraint failed: library.id");
}

TEST_F(Sql, LoadingAgainChangesNothing) {
  {
    auto sql = service();
    ASSERT_TRUE(sql->load(library_db).ok());
    ASSERT_TRUE(
        sql->execute(library_db, "INSERT INTO library (id, name) VALUES ('kept', 'k')", nullptr).ok());
    EXPECT_TRUE(sql->load(library_db).ok()); // the same process
  }
  auto sql = service(); // a later process
  ASSERT_TRUE(sql->load(library_db).ok());
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rows(*sql, "SELECT COUNT(*) AS n FROM _tavro_migrations")[0]["n"], 6);
  EXPECT_EQ(column_names(*sql, "library"), library_columns_v3);
  EXPECT_EQ(rows(*sql, "SELECT id FROM library"), Json::parse(R"([{"id":"kept"}])"));
}

TEST_F(Sql, ADatabaseAtVersionOneGainsTheTwoLaterColumnsAtTheEnd) {
  {
    auto sql = service({tavro::library_schema_migrations()[0]});
    ASSERT_TRUE(sql->load(library_db).ok());
    EXPECT_EQ(column_names(*sql, "library").size(), 20u);
  }
  auto sql = service();
  ASSERT_TRUE(sql->load(library_db).ok());
  EXPECT_EQ(column_names(*sql, "library"), library_columns_v3);
  EXPECT_EQ(recorded_versions(*sql), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Sql, ADatabaseAtVersionThreeGainsTheFullTextPartsAndKeepsItsRows) {
  {
    auto first_three = tavro::library_schema_migrations();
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

  const std::string insert = "INSERT INTO full_text_parts (book_id, seq, start, total, folded, text) "
                             "VALUES (?, ?, 0, 5, 'hello', 'Hello')";
  ASSERT_TRUE(sql->execute(library_db, insert, {"b1", 0}).ok());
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
    first_five.resize(5);
    auto sql = service(first_five);
    ASSERT_TRUE(sql->load(library_db).ok());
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
  EXPECT_NE(plan.dump().find("idx_full_text_parts_older"), std::string::npos) << plan.dump();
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
  ASSERT_TRUE(sql->execute(library_db, insert, {"old", "a", 1, std::string(30000, 'A'), nullptr}).ok());
  ASSERT_TRUE(sql->execute(library_db, insert, {"new", "b", 2, "", "data:x"}).ok());
  const std::string summaries =
      "SELECT id, name, title, author, file_type, size, added_at, last_opened, last_page, total_pages, "
      "word_count, "
      "folder, subjects, content_hash, needs_reopen, native_fs, from_tvb, tvb_source, gut_id, read_status, "
      "(cover IS NOT NULL AND cover <> '') AS has_cover, (custom_cover IS NOT NULL AND custom_cover <> '') "
      "AS "
      "has_custom_cover FROM library ORDER BY last_opened DESC";
  const Json plan = rows(*sql, "EXPLAIN QUERY PLAN " + summaries);
  ASSERT_EQ(plan.size(), 1u) << plan.dump();
  EXPECT_NE(plan[0]["detail"].get<std::string>().find("idx_library_summaries"), std::string::npos)
      << plan.dump();
  const Json read = rows(*sql, summaries);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]["id"], "new");
  EXPECT_EQ(read[0]["has_cover"], 0);
  EXPECT_EQ(read[0]["has_custom_cover"], 1);
  EXPECT_EQ(read[1]["has_cover"], 1);
  EXPECT_EQ(read[1]["has_custom_cover"], 0);
}

TEST_F(Sql, AFailingMigrationLeavesNeitherItsChangesNorItsRecord) {
  const std::vector<Migration> migrations = {
      {1, "first", "CREATE TABLE first_table (x INTEGER);"},
      {2, "second", "CREATE TABLE second_table (x INTEGER); INSERT INTO no_such_table VALUES (1);"},
  };
  {
    auto sql = service(migrations);
    const auto loaded = sql->load(library_db);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find("migration 2"), std::string::npos) << loaded.error();
    EXPECT_NE(loaded.error().find("no such table: no_such_table"), std::string::npos) << loaded.error();
  }
  SqlService inspect(config_, {}); // no migrations: opens the file as it is
  ASSERT_TRUE(inspect.load(library_db).ok());
  EXPECT_EQ(recorded_versions(inspect), std::vector<std::int64_t>{1});
  EXPECT_EQ(rows(inspect, "SELECT name FROM sqlite_master WHERE name LIKE '%_table' ORDER BY name"),
            Json::parse(R"([{"name":"first_table"}])"));
}

TEST_F(Sql, RefusesADatabaseItCannotVouchFor) {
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
    fs::remove_all(config_);
    ASSERT_TRUE(service()->load(library_db).ok());
    {
      SqlService raw(config_, {});
      ASSERT_TRUE(raw.load(library_db).ok());
      ASSERT_TRUE(raw.execute(library_db, c.tamper, nullptr).ok()) << c.label;
    }
    const auto loaded = service()->load(library_db);
    ASSERT_FALSE(loaded.ok()) << c.label;
    EXPECT_NE(loaded.error().find(c.expected), std::string::npos) << c.label << ": " << loaded.error();
  }
}

TEST_F(Sql, DatabaseNamesAreConfinedToTheConfigurationFolder) {
  SqlService sql(config_, {});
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
  EXPECT_FALSE(fs::exists(config_));
  EXPECT_FALSE(fs::exists(root_ / "config" / "escape.db"));
  EXPECT_FALSE(fs::exists("/tmp/absolute.db"));
}

TEST_F(Sql, BindsValuesInOrderByTheirJsonKind) {
  SqlService sql(config_, {});
  ASSERT_TRUE(sql.load(library_db).ok());
  const struct {
    Json value;
    const char *type;
    Json stored;
  } cases[] = {
      {"text", "text", "text"},
      {42, "integer", 42},
      {-7, "integer", -7},
      {2.5, "real", 2.5},
      {true, "integer", 1},
      {false, "integer", 0},
      {nullptr, "null", nullptr},
      {Json::parse(R"(["a",1])"), "text", R"(["a",1])"},
      {Json::parse(R"({"k":"v"})"), "text", R"({"k":"v"})"},
  };
  for (const auto &c : cases) {
    const Json row = rows(sql, "SELECT typeof(?) AS type, ? AS stored", Json::array({c.value, c.value}))[0];
    EXPECT_EQ(row["type"], c.type) << c.value.dump();
    EXPECT_EQ(row["stored"], c.stored) << c.value.dump();
  }
  EXPECT_EQ(rows(sql, "SELECT X'0001FF' AS blob")[0]["blob"], Json({{"$blob", "AAH/"}}));
}

// Rows are written as JSON text straight from the statement: every kind of value must come out as
// the JSON value it is, whatever characters a text holds, and a column name given twice keeps its
// last value as an object built key by key would.
TEST_F(Sql, RowsWrittenAsTextReadBackAsTheValuesStored) {
  SqlService sql(config_, {});
  ASSERT_TRUE(sql.load(library_db).ok());
  const struct {
    const char *expression;
    Json expected;
  } cases[] = {
      {"'plain'", "plain"},
      {"'quote \" and backslash \\ and slash /'", "quote \" and backslash \\ and slash /"},
      {"char(9, 10, 13, 1, 31) || 'x'", std::string("\t\n\r\x01\x1f") + "x"},
      {"'curly ’ quotes, İ, 漢字, 😀'", "curly ’ quotes, İ, 漢字, 😀"},
      {"CAST(X'66FF6F' AS TEXT)", "f\xEF\xBF\xBDo"},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"-9223372036854775807 - 1", std::numeric_limits<std::int64_t>::min()},
      {"0.1", 0.1},
      {"NULL", nullptr},
      {"X'00FF'", Json({{"$blob", "AP8="}})},
      {"X''", Json({{"$blob", ""}})},
  };
  for (const auto &c : cases) {
    auto text = sql.select_text(library_db, std::string("SELECT ") + c.expression + " AS v", Json::array());
    ASSERT_TRUE(text.ok()) << c.expression;
    const Json parsed = Json::parse(text.value());
    EXPECT_EQ(parsed, Json::array({{{"v", c.expected}}})) << c.expression << " → " << text.value();
  }
  EXPECT_EQ(Json::parse(sql.select_text(library_db, "SELECT 1 AS a, 2 AS b, 3 AS a", nullptr).value()),
            Json::parse(R"([{"a":3,"b":2}])"));
  EXPECT_EQ(sql.select_text(library_db, "SELECT 1 AS a WHERE 0", nullptr).value(), "[]");

  auto answered = sql.answer("select", {{"db", library_db}, {"query", "SELECT 'x' AS v"}});
  ASSERT_TRUE(answered.ok());
  ASSERT_TRUE(std::holds_alternative<tavro::JsonText>(answered.value()));
  EXPECT_EQ(std::get<tavro::JsonText>(answered.value()).text, R"([{"v":"x"}])");
  EXPECT_FALSE(sql.answer("select", {{"db", library_db}, {"query", "SELECT nope"}}).ok());
  EXPECT_FALSE(sql.answer("select", {{"db", library_db}}).ok());
}

TEST_F(Sql, ExecuteAnswersRowsAffectedAndLastInsertId) {
  SqlService sql(config_, {});
  ASSERT_TRUE(sql.load(library_db).ok());
  ASSERT_TRUE(sql.execute(library_db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", nullptr).ok());
  EXPECT_EQ(sql.execute(library_db, "INSERT INTO t (v) VALUES (?)", {"a"}).value(),
            Json::parse(R"({"rowsAffected":1,"lastInsertId":1})"));
  EXPECT_EQ(sql.execute(library_db, "INSERT INTO t (v) VALUES ('b'), ('c')", nullptr).value()["rowsAffected"],
            2);
  EXPECT_EQ(sql.execute(library_db, "UPDATE t SET v = 'z'", nullptr).value()["rowsAffected"], 3);
  // A statement that changes no row reports none, not the count of the statement before it.
  EXPECT_EQ(sql.execute(library_db, "CREATE INDEX t_v ON t (v)", nullptr).value()["rowsAffected"], 0);
}

TEST_F(Sql, AcceptsOneStatementPerCallAndExactlyItsValues) {
  SqlService sql(config_, {});
  ASSERT_TRUE(sql.load(library_db).ok());
  ASSERT_TRUE(sql.execute(library_db, "CREATE TABLE t (v TEXT)", nullptr).ok());
  const struct {
    const char *query;
    Json values;
    bool accepted;
  } cases[] = {
      {"INSERT INTO t VALUES (?)", {"one"}, true},
      {"INSERT INTO t VALUES (?);  \n", {"trailing semicolon"}, true},
      {"INSERT INTO t VALUES (?); -- a comment", {"trailing comment"}, true},
      {"INSERT INTO t VALUES (?); DROP TABLE t", {"second statement"}, false},
      {"INSERT INTO t VALUES (?); garbage", {"garbage tail"}, false},
      {"INSERT INTO t VALUES (?)", Json::array(), false},
      {"INSERT INTO t VALUES (?)", {"a", "b"}, false},
      {"INSERT INTO t VALUES (?)", "not an array", false},
      {"   ", Json::array(), false},
      {"INSERT INTO nowhere VALUES (1)", Json::array(), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sql.execute(library_db, c.query, c.values).ok(), c.accepted)
        << c.query << " " << c.values.dump();
  EXPECT_EQ(rows(sql, "SELECT v FROM t ORDER BY rowid"),
            Json::parse(R"([{"v":"one"},{"v":"trailing semicolon"},{"v":"trailing comment"}])"));
}

TEST_F(Sql, CallsOnADatabaseThatIsNotLoadedFail) {
  SqlService sql(config_, {});
  EXPECT_FALSE(sql.select(library_db, "SELECT 1", nullptr).ok());
  ASSERT_TRUE(sql.load(library_db).ok());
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
  std::atomic<int> failures{0};
  for (int writer = 0; writer < 8; ++writer)
    writers.emplace_back([&, writer] {
      for (int i = 0; i < 50; ++i) {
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
  EXPECT_EQ(sql->apply("select", {{"db", library_db}, {"query", "SELECT name FROM library"}}).value(),
            Json::parse(R"([{"name":"y"}])"));
  EXPECT_FALSE(sql->apply("select", {{"db", library_db}}).ok());
  EXPECT_FALSE(sql->apply("drop", {{"db", library_db}}).ok());
  EXPECT_EQ(sql->apply("close", {{"db", library_db}}).value(), true);
}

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

// A statement that would run for minutes is stopped at the service's limit: it answers a clear error,
// leaves no change behind, and the calls waiting behind it run.
TEST_F(Sql, AStatementPastItsTimeLimitIsStoppedAndChangesNothing) {
  SqlService sql(config_, {}, std::chrono::milliseconds(300));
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

// Past the limit inside a transaction, SQLite rolls the whole transaction back, not only the
// statement: the error says so, since the caller's earlier writes in it are gone too. Without a
// transaction, or when the transaction survives (a read), the statement's own text stands.
TEST_F(Sql, AStatementPastItsLimitInATransactionSaysTheWholeTransactionWasRolledBack) {
  SqlService sql(config_, {}, std::chrono::milliseconds(300));
  ASSERT_TRUE(sql.load(library_db).ok());
  ASSERT_TRUE(sql.execute(library_db, "CREATE TABLE t (n INTEGER)", nullptr).ok());
  const std::string endless =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 30000000000) ";

  ASSERT_TRUE(sql.execute(library_db, "BEGIN IMMEDIATE", nullptr).ok());
  ASSERT_TRUE(sql.execute(library_db, "INSERT INTO t VALUES (1)", nullptr).ok());
  auto read = sql.select_text(library_db, endless + "SELECT count(*) AS n FROM c", nullptr);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("nothing it changed was kept"), std::string::npos) << read.error();
  EXPECT_EQ(read.error().find("transaction"), std::string::npos) << read.error();
  // The interrupted read left the transaction open, with its write.
  EXPECT_EQ(rows(sql, "SELECT count(*) AS n FROM t")[0]["n"], 1);

  auto written = sql.execute(library_db, endless + "INSERT INTO t SELECT n FROM c", nullptr);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("ran for more than 300 ms and was stopped; its whole transaction was rolled "
                                 "back: nothing written in it was kept"),
            std::string::npos)
      << written.error();
  // It is gone, the first insert with it, and no transaction is left to commit.
  EXPECT_EQ(rows(sql, "SELECT count(*) AS n FROM t")[0]["n"], 0);
  auto committed = sql.execute(library_db, "COMMIT", nullptr);
  EXPECT_FALSE(committed.ok());

  // Outside a transaction the text is the statement's own.
  auto alone = sql.execute(library_db, endless + "INSERT INTO t SELECT n FROM c", nullptr);
  ASSERT_FALSE(alone.ok());
  EXPECT_NE(alone.error().find("nothing it changed was kept"), std::string::npos) << alone.error();
  EXPECT_EQ(alone.error().find("transaction"), std::string::npos) << alone.error();
}

// A large blob is answered as base64 text: compact, and fast to write and read back.
TEST_F(Sql, ALargeBlobIsAnsweredAsBase64) {
  SqlService sql(config_, {});
  ASSERT_TRUE(sql.load(library_db).ok());
  ASSERT_TRUE(sql.execute(library_db, "CREATE TABLE b (data BLOB)", nullptr).ok());
  constexpr int size = 10 * 1000 * 1000;
  ASSERT_TRUE(sql.execute(library_db, "INSERT INTO b VALUES (randomblob(?))", {size}).ok());

  auto answered = sql.answer(
      "select", {{"db", library_db}, {"query", "SELECT data, hex(substr(data, 1, 3)) AS head FROM b"}});
  ASSERT_TRUE(answered.ok());
  const std::string &text = std::get<tavro::JsonText>(answered.value()).text;
  // Base64 is four characters per three bytes; an array of numbers would be about four per byte.
  EXPECT_LT(text.size(), static_cast<std::size_t>(size) * 14 / 10);
  const Json row = Json::parse(text)[0];
  const std::string encoded = row["data"]["$blob"];
  gsize decoded_size = 0;
  guchar *decoded = g_base64_decode(encoded.c_str(), &decoded_size);
  ASSERT_EQ(decoded_size, static_cast<gsize>(size));
  char head[7];
  std::snprintf(head, sizeof head, "%02X%02X%02X", decoded[0], decoded[1], decoded[2]);
  g_free(decoded);
  EXPECT_EQ(row["head"], head);
}

} // namespace
