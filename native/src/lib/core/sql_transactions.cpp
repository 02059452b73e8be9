/*
 * Brings a database's schema up to date from a list of migrations and answers what a statement did
 * to the surrounding transaction. migrate creates the bookkeeping table, checks every recorded row
 * against the list, and only then hands the migrations one by one to apply_migration, which checks
 * again under the write lock. That table is the shared state: a row's presence makes a version
 * skip its SQL on later runs. The last two functions only read the connection's autocommit flag.
 */
#include "sql_transactions.hpp"

#include "sql_statements.hpp"

#include <chrono>
#include <glib.h>
#include <sqlite3.h>

namespace tavro {
namespace {

constexpr const char *migrations_table = "_tavro_migrations";

// Lower-case hexadecimal SHA-256 of the exact bytes, so even a changed space or comment in a
// migration's SQL gives another checksum. The digest is GLib's to free, hence the copy.
std::string checksum_of(const std::string &sql) {
  gchar *digest =
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, sql.c_str(), static_cast<gssize>(sql.size()));
  std::string text = digest ? digest : "";
  g_free(digest);
  return text;
}

std::int64_t milliseconds_since_epoch() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Applies one migration and records it in the same transaction, so that a failure leaves neither its
// changes nor its record; a version recorded already is only checked against the SQL known now.
Result<void> apply_migration(sqlite3 *handle, const Migration &migration) {
  const std::string label = "migration " + std::to_string(migration.version);
  // IMMEDIATE takes the write lock at once: another process loading the same file waits instead of
  // applying the same version beside us.
  if (auto begun = run_script(handle, "BEGIN IMMEDIATE"); !begun)
    return fail(label + " could not start: " + begun.error());
  // Every failure after BEGIN must leave through here, or the connection would stay inside the
  // transaction and the next BEGIN would fail. The rollback's own result is dropped so that the
  // first cause is reported.
  const auto give_up = [&](const std::string &why) -> Result<void> {
    (void)run_script(handle, "ROLLBACK");
    return fail(why);
  };

  auto lookup = prepare_one(handle, std::string("SELECT checksum, success FROM ") + migrations_table +
                                        " WHERE version = ?");
  if (!lookup)
    return give_up(lookup.error());
  sqlite3_bind_int64(lookup.value().get(), 1, migration.version);
  const std::string checksum = checksum_of(migration.sql);
  // A row means the version is recorded, perhaps by a process that held the lock before us.
  if (sqlite3_step(lookup.value().get()) == SQLITE_ROW) {
    const auto *recorded = reinterpret_cast<const char *>(sqlite3_column_text(lookup.value().get(), 0));
    if (sqlite3_column_int(lookup.value().get(), 1) == 0)
      return give_up(label + " was left partially applied");
    // The recorded text belongs to the statement, so it is compared before the reset below.
    if (!recorded || checksum != recorded)
      return give_up(label + " was applied with SQL that differs from this program's");
    lookup.value().reset();
    return run_script(handle, "COMMIT");
  }
  lookup.value().reset();

  // The steady clock measures the duration, since the wall clock may be set while the SQL runs.
  const auto started = std::chrono::steady_clock::now();
  if (auto applied = run_script(handle, migration.sql); !applied)
    return give_up(label + " (" + migration.description + ") failed: " + applied.error());
  const auto took =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);

  auto record = prepare_one(handle, std::string("INSERT INTO ") + migrations_table +
                                        " (version, description, installed_on, success, checksum, "
                                        "execution_time) VALUES (?, ?, ?, 1, ?, ?)");
  if (!record)
    return give_up(record.error());
  sqlite3_stmt *insert = record.value().get();
  sqlite3_bind_int64(insert, 1, migration.version);
  sqlite3_bind_text(insert, 2, migration.description.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert, 3, milliseconds_since_epoch());
  sqlite3_bind_text(insert, 4, checksum.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert, 5, took.count());
  // The message becomes a string before give_up runs ROLLBACK, which would replace the
  // connection's last error.
  if (sqlite3_step(insert) != SQLITE_DONE)
    return give_up(sqlite3_errmsg(handle));
  record.value().reset();
  if (auto committed = run_script(handle, "COMMIT"); !committed)
    return give_up(label + " could not be committed: " + committed.error());
  return {};
}

} // namespace

Result<void> migrate(sqlite3 *handle, const std::vector<Migration> &migrations) {
  if (auto made = run_script(handle, std::string("CREATE TABLE IF NOT EXISTS ") + migrations_table +
                                         " (version INTEGER PRIMARY KEY, description TEXT NOT NULL, "
                                         "installed_on INTEGER NOT NULL, success INTEGER NOT NULL, "
                                         "checksum TEXT NOT NULL, execution_time INTEGER NOT NULL)");
      !made)
    return made;

  // Refuse a database that this program cannot vouch for before touching its schema.
  auto recorded = prepare_one(handle, std::string("SELECT version, success FROM ") + migrations_table +
                                          " ORDER BY version");
  if (!recorded)
    return fail(recorded.error());
  int stepped;
  // With versions 1, 2 and 3 recorded and only 1 and 2 in the list, this stops at 3 before any
  // migration runs.
  while ((stepped = sqlite3_step(recorded.value().get())) == SQLITE_ROW) {
    const std::int64_t version = sqlite3_column_int64(recorded.value().get(), 0);
    if (sqlite3_column_int(recorded.value().get(), 1) == 0)
      return fail("migration " + std::to_string(version) + " was left partially applied");
    bool known = false;
    for (const Migration &migration : migrations)
      known = known || migration.version == version;
    if (!known)
      return fail("migration " + std::to_string(version) +
                  " was applied to this database but is unknown to this program");
  }
  // The loop also ends on an error, which must not pass for the end of the rows.
  if (stepped != SQLITE_DONE)
    return database_failure(handle);
  recorded.value().reset();

  // Runs in the list's order, without sorting; when one fails, those committed before it stay.
  for (const Migration &migration : migrations)
    if (auto applied = apply_migration(handle, migration); !applied)
      return applied;
  return {};
}

bool in_transaction(sqlite3 *handle) {
  return sqlite3_get_autocommit(handle) == 0;
}

// The caller samples in_transaction before the statement and asks here after it failed; a
// successful COMMIT would answer true as well.
bool transaction_lost(sqlite3 *handle, bool began_in_transaction) {
  return began_in_transaction && sqlite3_get_autocommit(handle) != 0;
}

} // namespace tavro
