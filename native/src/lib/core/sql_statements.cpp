/*
 * Turns SQL text and JSON values into a ready statement, and the rows it yields into JSON text.
 * The caller's order is prepare_one, bind_values, then its own stepping; for a query it builds a
 * RowsText once the values are bound, calls add_current_row after each SQLITE_ROW and finish after
 * SQLITE_DONE. RowsText only borrows the statement, which must outlive it. Nothing here takes a
 * lock: SqlService's execute and select hold the database's mutex over the whole sequence, which
 * also keeps the connection's last error from being replaced before it is read.
 */
#include "sql_statements.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <glib.h>
#include <limits>
#include <sqlite3.h>
#include <string_view>

namespace tavro {

void ConnectionCloser::operator()(sqlite3 *handle) const {
  // The v2 form accepts a connection that still has unfinalized statements: it is then freed when
  // the last of them is finalized.
  sqlite3_close_v2(handle);
}

void StatementFinalizer::operator()(sqlite3_stmt *statement) const {
  sqlite3_finalize(statement);
}

// Call it straight after the failing call, since the next SQLite call on the same handle may
// replace the message.
Failure database_failure(sqlite3 *handle) {
  return fail(sqlite3_errmsg(handle));
}

Result<void> run_script(sqlite3 *handle, const std::string &sql) {
  char *raw_message = nullptr;
  if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &raw_message) != SQLITE_OK) {
    // The message is copied before it is freed, because SQLite allocated it; the connection's own
    // error serves when none was allocated.
    std::string message = raw_message ? raw_message : sqlite3_errmsg(handle);
    sqlite3_free(raw_message);
    return fail(message);
  }
  return {};
}

Result<Statement> prepare_one(sqlite3 *handle, const std::string &sql) {
  sqlite3_stmt *raw = nullptr;
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
    return database_failure(handle);
  Statement statement(raw);
  // Empty text or a lone comment prepares without an error but yields a null statement.
  if (!statement)
    return fail("The SQL text holds no statement");
  // What is left after the first statement: for "SELECT 1; -- x" the tail is the 5 characters " --
  // x", which prepare to a null statement and are accepted, while "SELECT 1; SELECT 2" leaves a
  // real second statement and is refused.
  const int tail_size = static_cast<int>(sql.c_str() + sql.size() - tail);
  if (tail_size > 0) {
    sqlite3_stmt *raw_next = nullptr;
    const int prepared = sqlite3_prepare_v2(handle, tail, tail_size, &raw_next, nullptr);
    Statement next(raw_next);
    if (prepared != SQLITE_OK || next)
      return fail("Only one SQL statement is allowed per call");
  }
  return statement;
}

Result<void> bind_values(sqlite3 *handle, sqlite3_stmt *statement, const Json &values) {
  if (!values.is_null() && !values.is_array())
    return fail("The SQL values must be an array");
  const std::size_t given = values.is_array() ? values.size() : 0;
  const int wanted = sqlite3_bind_parameter_count(statement);
  // With null for `values` the count is 0, so the loop below never indexes into a null value.
  if (given != static_cast<std::size_t>(wanted))
    return fail("The statement has " + std::to_string(wanted) + " placeholders but " + std::to_string(given) +
                " values were given");
  for (int i = 0; i < wanted; ++i) {
    const Json &value = values[static_cast<std::size_t>(i)];
    // SQLite numbers its parameters from 1, the JSON array from 0.
    const int index = i + 1;
    int bound = SQLITE_OK;
    if (value.is_null()) {
      bound = sqlite3_bind_null(statement, index);
    } else if (value.is_boolean()) {
      // This test comes before the signed one, which is also true for unsigned numbers. A value
      // above the signed 64-bit maximum, such as 9223372036854775808, is bound as a real, losing
      // precision instead of turning negative.
      bound = sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      bound = number <= static_cast<std::uint64_t>(std::numeric_limits<sqlite3_int64>::max())
                  ? sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number))
                  : sqlite3_bind_double(statement, index, static_cast<double>(number));
    } else if (value.is_number_integer()) {
      bound = sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    } else if (value.is_number_float()) {
      bound = sqlite3_bind_double(statement, index, value.get<double>());
    } else {
      const std::string text = value.is_string() ? value.get<std::string>()
                                                 : value.dump(-1, ' ', false, Json::error_handler_t::replace);
      // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `text` is gone before the
      // statement is stepped.
      bound = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (bound != SQLITE_OK)
      return database_failure(handle);
  }
  return {};
}

namespace {

// A blob crosses to the page as {"$blob": "<base64>"}, which the page turns back into bytes: as an
// array of numbers a 10 MB blob was 40 MB of JSON that took over a minute to write and read. No other
// value can take that form, since text columns are always JSON strings.
constexpr const char *blob_key = "$blob";

std::string blob_base64(sqlite3_stmt *statement, int column) {
  const auto *data = static_cast<const guchar *>(sqlite3_column_blob(statement, column));
  const auto size = static_cast<gsize>(sqlite3_column_bytes(statement, column));
  // SQLite gives a null pointer for an empty blob, which therefore becomes an empty string:
  // {"$blob":""}.
  if (!data || size == 0)
    return {};
  gchar *encoded = g_base64_encode(data, size);
  std::string text = encoded ? encoded : "";
  g_free(encoded);
  return text;
}

Json column_value(sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
  case SQLITE_INTEGER:
    return Json(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
  case SQLITE_FLOAT:
    return Json(sqlite3_column_double(statement, column));
  case SQLITE_TEXT: {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // Text stored by other means may hold bytes that are not UTF-8; the answer must be valid JSON.
    return Json(to_valid_utf8(
        std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))));
  }
  case SQLITE_BLOB:
    return Json{{blob_key, blob_base64(statement, column)}};
  default:
    return Json(nullptr);
  }
}

void append_json_string(std::string &out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and be taken for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out.append("\\u00");
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// One column of the current row as JSON text, the same value column_value gives.
void append_column(std::string &out, sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
  case SQLITE_INTEGER: {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters; to_chars adds no
    // terminator, hence the end pointer below.
    char digits[24];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(statement, column));
    out.append(digits, written.ptr);
    return;
  }
  case SQLITE_TEXT: {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const std::string_view bytes(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    // Text stored by other means may hold bytes that are not UTF-8; the answer must be valid JSON.
    if (is_valid_utf8(bytes))
      append_json_string(out, bytes);
    else
      append_json_string(out, to_valid_utf8(bytes));
    return;
  }
  case SQLITE_NULL:
    out.append("null");
    return;
  case SQLITE_BLOB:
    // Base64 needs no escaping inside a JSON string.
    out.append("{\"").append(blob_key).append("\":\"").append(blob_base64(statement, column)).append("\"}");
    return;
  default: // reals are rare here: written through the JSON library
    // An infinite real, which JSON cannot express, is written as null by the library.
    out.append(column_value(statement, column).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

} // namespace

// Works out the keys once, before any row. For columns a, b, a the first is shadowed by the third,
// so values 1, 2, 3 give {"b":2,"a":3}. Names are compared after their UTF-8 repair, as they will
// appear in the output.
RowsText::RowsText(sqlite3_stmt *query) : query_(query) {
  const int columns = sqlite3_column_count(query);
  std::vector<std::string> names;
  for (int column = 0; column < columns; ++column)
    names.push_back(to_valid_utf8(sqlite3_column_name(query, column)));
  keys_.resize(names.size());
  shadowed_.assign(names.size(), false);
  for (std::size_t column = 0; column < names.size(); ++column) {
    shadowed_[column] = std::find(names.begin() + static_cast<std::ptrdiff_t>(column) + 1, names.end(),
                                  names[column]) != names.end();
    append_json_string(keys_[column], names[column]);
    keys_[column].push_back(':');
  }
}

void RowsText::add_current_row() {
  // The text starts as "[", so a length above 1 means a row is already there and needs a comma.
  if (text_.size() > 1)
    text_.push_back(',');
  text_.push_back('{');
  // A flag rather than a test for column 0, because column 0 may itself be shadowed and skipped.
  bool first = true;
  for (std::size_t column = 0; column < keys_.size(); ++column) {
    if (shadowed_[column])
      continue;
    if (!first)
      text_.push_back(',');
    first = false;
    text_.append(keys_[column]);
    append_column(text_, query_, static_cast<int>(column));
  }
  text_.push_back('}');
}

// With no rows added the result is "[]". The text is moved out, so the object is spent afterwards,
// which is why this can only be called on an rvalue.
std::string RowsText::finish() && {
  text_.push_back(']');
  return std::move(text_);
}

} // namespace tavro
