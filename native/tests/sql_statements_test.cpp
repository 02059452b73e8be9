// Statements and rows of the SQL service, on real database files: values bound by their JSON kind,
// one statement a call, rows affected, and rows written as JSON text.
#include "sql_test_fixture.hpp"

#include <cstdio>
#include <glib.h>
#include <limits>
#include <variant>

namespace {

using tavro::Json;
using tavro::SqlService;
using tavro::testing::library_db;
using tavro::testing::no_schema;
using tavro::testing::Sql;

TEST_F(Sql, BindsValuesInOrderByTheirJsonKind) {
  SqlService sql(config_, no_schema);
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
  SqlService sql(config_, no_schema);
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
  SqlService sql(config_, no_schema);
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
  SqlService sql(config_, no_schema);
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

// A large blob is answered as base64 text: compact, and fast to write and read back.
TEST_F(Sql, ALargeBlobIsAnsweredAsBase64) {
  SqlService sql(config_, no_schema);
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
