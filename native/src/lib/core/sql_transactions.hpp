// The SQL service's transactions: the schema migrations, each applied and recorded in a transaction
// of its own, and what a failed statement of the page did to the transaction it ran in.
#pragma once

#include "result.hpp"

#include <cstdint>
#include <string>
#include <vector>

typedef struct sqlite3 sqlite3;

namespace tavro {

struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql; // one or more statements
};

// Refuses a database whose recorded migrations this program cannot vouch for (a version it does not
// know, one left partially applied, one applied with other SQL), then applies the migrations not yet
// recorded, in order. A migration that fails leaves neither its changes nor its record.
Result<void> migrate(sqlite3 *handle, const std::vector<Migration> &migrations);

// Whether the connection is inside a transaction the page opened (so not in autocommit mode).
bool in_transaction(sqlite3 *handle);

// SQLite rolls back the whole open transaction on some failures (an interrupted write, a full disk):
// true when a statement that began inside a transaction has ended outside it.
bool transaction_lost(sqlite3 *handle, bool began_in_transaction);

// How a failure says that everything written since the transaction began is gone, not only the
// failed statement's changes.
inline constexpr const char *transaction_lost_text =
    "its whole transaction was rolled back: nothing written in it was kept";

} // namespace tavro
