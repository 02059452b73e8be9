// Statements and rows of the SQL service: exactly one statement prepared from the page's text, its
// values bound by their JSON kind, and its rows written as JSON text while they are stepped through.
#pragma once

#include "json.hpp"
#include "result.hpp"

#include <memory>
#include <string>
#include <vector>

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace tavro {

struct ConnectionCloser {
  void operator()(sqlite3 *handle) const;
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt *statement) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The connection's last error, as SQLite words it.
Failure database_failure(sqlite3 *handle);

// Plain statements with no values and no rows of interest (schema, transactions, bookkeeping).
Result<void> run_script(sqlite3 *handle, const std::string &sql);

// Exactly one statement: a tail that holds another statement (or anything that is not whitespace or
// a comment) is refused, so that values bound to the first cannot be followed by unbound SQL.
Result<Statement> prepare_one(sqlite3 *handle, const std::string &sql);

// Fills the `?` placeholders from `values` (a JSON array, or null for none) in order: strings as
// text, numbers as integers or reals, booleans as 1 or 0, null as NULL, arrays and objects as their
// JSON text. The count of values must be the count of placeholders.
Result<void> bind_values(sqlite3 *handle, sqlite3_stmt *statement, const Json &values);

// A statement's rows as one JSON array of objects keyed by column name (integers, reals, text, null,
// and blobs as {"$blob": "<base64>"}), written row by row as the caller steps the statement: a
// library read is thousands of rows of twenty-odd columns, whose tree would cost more to build and
// write than the text itself.
class RowsText {
public:
  explicit RowsText(sqlite3_stmt *query);

  // The row the statement now stands on.
  void add_current_row();
  // The array, closed.
  std::string finish() &&;

private:
  sqlite3_stmt *query_;
  // Each column's key, written once for all rows; a column whose name comes again later is left out,
  // so that a name given twice keeps its last value, as a JSON object built key by key would.
  std::vector<std::string> keys_;
  std::vector<bool> shadowed_;
  std::string text_ = "[";
};

} // namespace tavro
