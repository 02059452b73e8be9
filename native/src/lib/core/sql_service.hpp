// The SQL bridge service: SQLite databases named "sqlite:<file name>" in the application configuration
// directory, with versioned schema migrations applied when a database is first loaded in a process.
#pragma once

#include "command_host.hpp"
#include "json.hpp"
#include "result.hpp"
#include "sql_transactions.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// The library database and its schema: versions 1 to 4.
inline constexpr const char *library_database_url = "sqlite:tavro.db";
std::vector<Migration> library_schema_migrations();

// How long one statement of the page may run before it is stopped. Calls on a database wait for each
// other, so a statement without end would hold every other call; the library's own statements take
// milliseconds, so this is generous.
inline constexpr std::chrono::milliseconds default_statement_limit{10'000};

// Every operation is safe from any thread; calls on one database run one at a time.
class SqlService {
public:
  // `migrations` maps each database address the service keeps to the migrations to apply when it is
  // loaded (none: the file is opened as it is); no other address is opened. A statement that runs
  // longer than `statement_limit` is stopped and answered with an error.
  SqlService(std::filesystem::path config_dir, std::map<std::string, std::vector<Migration>> migrations,
             std::chrono::milliseconds statement_limit = default_statement_limit);
  ~SqlService();
  SqlService(const SqlService &) = delete;
  SqlService &operator=(const SqlService &) = delete;

  // Opens the database (creating the folder and the file when missing) and applies its migrations; a
  // database already loaded in this process is handed out as it is. Answers the address as the handle.
  Result<std::string> load(const std::string &db_url);
  // One statement; its `?` placeholders are filled from `values` (a JSON array, or null for none) in
  // order: strings as text, numbers as integers or reals, booleans as 1 or 0, null as NULL, arrays and
  // objects as their JSON text. Answers {"rowsAffected": n, "lastInsertId": id}.
  Result<Json> execute(const std::string &db_url, const std::string &sql, const Json &values);
  // One statement; answers its rows as objects keyed by column name: integers, reals, text, null, and
  // blobs as {"$blob": "<base64>"}.
  Result<Json> select(const std::string &db_url, const std::string &sql, const Json &values);
  // The same rows as JSON text, written as they are stepped through: a library read is thousands of
  // rows of twenty-odd columns, whose tree would cost more to build and write than the text itself.
  Result<std::string> select_text(const std::string &db_url, const std::string &sql, const Json &values);
  // Forgets the database; answers whether it was loaded. Calls still running on it finish first.
  Result<bool> close(const std::string &db_url);

  // The JSON form of one page call:
  //   load {db} -> db    execute {db, query, values} -> {rowsAffected, lastInsertId}
  //   select {db, query, values} -> [row, ...]    close {db} -> bool
  Result<Json> apply(std::string_view operation, const Json &args);
  // The same call answered for the page: a select's rows as JSON text, anything else as `apply`.
  Result<CommandValue> answer(std::string_view operation, const Json &args);

private:
  struct Database;
  Result<std::shared_ptr<Database>> find(const std::string &db_url);

  std::filesystem::path config_dir_;
  std::map<std::string, std::vector<Migration>> migrations_;
  std::chrono::milliseconds statement_limit_;
  std::mutex mutex_; // guards databases_ and serialises first loads
  std::map<std::string, std::shared_ptr<Database>> databases_;
};

} // namespace tavro
