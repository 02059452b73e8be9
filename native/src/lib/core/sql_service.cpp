#include "sql_service.hpp"

#include "command_args.hpp"
#include "sql_confinement.hpp"
#include "sql_statements.hpp"

#include <sqlite3.h>

namespace tavro {
namespace {

constexpr std::string_view url_prefix = "sqlite:";

Result<std::string> file_name_of(const std::string &db_url) {
  if (db_url.compare(0, url_prefix.size(), url_prefix) != 0)
    return fail("The database address must be \"sqlite:\" followed by a file name");
  std::string name = db_url.substr(url_prefix.size());
  if (!is_plain_file_name(name))
    return fail("The database name must be a plain file name: not empty, not \".\" or \"..\", without \"/\", "
                "\"\\\" or NUL");
  return name;
}

} // namespace

std::vector<Migration> library_schema_migrations() {
  return {
      {1, "create library/highlights/bookmarks/sessions tables",
       "CREATE TABLE IF NOT EXISTS library (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  name TEXT NOT NULL,\n"
       "  title TEXT,\n"
       "  author TEXT,\n"
       "  file_type TEXT,\n"
       "  size INTEGER DEFAULT 0,\n"
       "  added_at INTEGER DEFAULT 0,\n"
       "  last_opened INTEGER DEFAULT 0,\n"
       "  last_page INTEGER DEFAULT 1,\n"
       "  total_pages INTEGER DEFAULT 0,\n"
       "  word_count INTEGER DEFAULT 0,\n"
       "  cover TEXT,\n"
       "  folder TEXT,\n"
       "  subjects TEXT DEFAULT '[]',\n"
       "  content_hash TEXT,\n"
       "  needs_reopen INTEGER DEFAULT 0,\n"
       "  native_fs INTEGER DEFAULT 0,\n"
       "  from_tvb INTEGER DEFAULT 0,\n"
       "  tvb_source TEXT,\n"
       "  gut_id INTEGER\n"
       ");\n"
       "CREATE TABLE IF NOT EXISTS highlights (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  book_key TEXT NOT NULL,\n"
       "  text TEXT NOT NULL,\n"
       "  color TEXT DEFAULT 'yellow',\n"
       "  page INTEGER DEFAULT 1,\n"
       "  note TEXT,\n"
       "  tags TEXT DEFAULT '[]',\n"
       "  epub_href TEXT,\n"
       "  ts INTEGER DEFAULT 0\n"
       ");\n"
       "CREATE TABLE IF NOT EXISTS bookmarks (\n"
       "  id TEXT PRIMARY KEY,\n"
       "  book_key TEXT NOT NULL,\n"
       "  label TEXT,\n"
       "  page INTEGER DEFAULT 1,\n"
       "  epub_href TEXT,\n"
       "  ts INTEGER DEFAULT 0\n"
       ");\n"
       "CREATE TABLE IF NOT EXISTS sessions (\n"
       "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
       "  book_key TEXT NOT NULL,\n"
       "  book_title TEXT,\n"
       "  date INTEGER NOT NULL,\n"
       "  duration INTEGER DEFAULT 0,\n"
       "  start_page INTEGER DEFAULT 1,\n"
       "  end_page INTEGER DEFAULT 1,\n"
       "  pages INTEGER DEFAULT 0\n"
       ");\n"
       "CREATE INDEX IF NOT EXISTS idx_highlights_book ON highlights(book_key);\n"
       "CREATE INDEX IF NOT EXISTS idx_bookmarks_book ON bookmarks(book_key);\n"
       "CREATE INDEX IF NOT EXISTS idx_sessions_book ON sessions(book_key);\n"
       "CREATE INDEX IF NOT EXISTS idx_sessions_date ON sessions(date DESC);\n"},
      {2, "add read_status column to library", "ALTER TABLE library ADD COLUMN read_status TEXT;"},
      {3, "add custom_cover column to library", "ALTER TABLE library ADD COLUMN custom_cover TEXT;"},
      // The text copies that library-wide search reads, kept in parts cut at sentence ends (a
      // sentence never spans two parts). `folded` is the part in the page's case folding, the same
      // length as `text`, so a match found in it has the same offsets in the text.
      {4, "create full_text_parts table for library search",
       R"sql(CREATE TABLE IF NOT EXISTS full_text_parts (
  book_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  start INTEGER NOT NULL,
  total INTEGER NOT NULL,
  folded TEXT NOT NULL,
  text TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_full_text_parts_book ON full_text_parts(book_id, seq);
)sql"},
      // The library window reads every record without its two cover images. A cover (tens of
      // kilobytes) sits in the middle of its row, so reading the columns after it walks its overflow
      // pages: 5,000 rows meant ~100 MB read. This index holds every column that read asks for, the
      // two "has a cover" tests included, in its order, so the read never touches the rows.
      {5, "index of the library records without their covers",
       R"sql(CREATE INDEX IF NOT EXISTS idx_library_summaries ON library(
  last_opened DESC, id, name, title, author, file_type, size, added_at, last_page, total_pages,
  word_count, folder, subjects, content_hash, needs_reopen, native_fs, from_tvb, tvb_source, gut_id,
  read_status, (cover IS NOT NULL AND cover <> ''), (custom_cover IS NOT NULL AND custom_cover <> '')
);
)sql"},
      // Copies are now kept one sentence to a row, so that a search is answered by the rows that
      // match: `unit` 1 is one sentence (its `folded` is what a search compares), 2 is the text
      // between sentences (never searched; `folded` empty). Rows written before keep 0: a part of
      // several sentences, which the page still cuts into sentences itself until it rewrites that
      // copy; the partial index finds those books without reading the copies.
      {6, "cut full_text_parts at every sentence",
       R"sql(ALTER TABLE full_text_parts ADD COLUMN unit INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_full_text_parts_older ON full_text_parts(book_id) WHERE unit = 0;
)sql"},
  };
}

struct SqlService::Database {
  explicit Database(std::chrono::milliseconds statement_limit) : limit(statement_limit) {}

  std::mutex mutex; // one call at a time on the connection
  // The statement now running is stopped past it; started under `mutex` before each statement.
  // Declared before the connection, which consults it, so that it outlives the connection.
  StatementLimit limit;
  Connection connection;

  // The error for a failed step: an interrupt is our time limit, said as such; a failure that took
  // the open transaction with it says that everything written since the transaction began is gone.
  Failure step_failure(int stepped, bool began_in_transaction) {
    const bool lost = transaction_lost(connection.get(), began_in_transaction);
    if (stepped == SQLITE_INTERRUPT)
      return fail(limit.stopped_text(lost));
    Failure failure = database_failure(connection.get());
    if (!lost)
      return failure;
    return fail(failure.text + "; " + transaction_lost_text);
  }
};

SqlService::SqlService(std::filesystem::path config_dir,
                       std::map<std::string, std::vector<Migration>> migrations,
                       std::chrono::milliseconds statement_limit)
    : config_dir_(std::move(config_dir)), migrations_(std::move(migrations)),
      statement_limit_(statement_limit) {}

SqlService::~SqlService() = default;

Result<std::string> SqlService::load(const std::string &db_url) {
  auto name = file_name_of(db_url);
  if (!name)
    return fail(name.error());
  // Only the databases this service has a schema for: any other name in the configuration folder
  // would make a file beside them (a name that is another database's journal or log would be taken
  // as that at its next opening) or open one of the program's own files as a database.
  if (!migrations_.count(db_url)) {
    std::string kept;
    for (const auto &[url, schema] : migrations_)
      kept += (kept.empty() ? "" : ", ") + url;
    return fail("The database " + db_url + " is not one this program keeps; it keeps " + kept);
  }
  std::lock_guard lock(mutex_);
  if (databases_.count(db_url))
    return db_url;

  std::error_code error;
  std::filesystem::create_directories(config_dir_, error);
  if (error)
    return fail("The configuration folder could not be made: " + error.message());
  const std::filesystem::path file = config_dir_ / name.value();
  sqlite3 *raw = nullptr;
  // No URI interpretation: the name is a file name and nothing else.
  const int opened = sqlite3_open_v2(
      file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(raw);
  if (opened != SQLITE_OK)
    return fail(connection ? sqlite3_errmsg(connection.get()) : "The database could not be opened");
  sqlite3_busy_timeout(connection.get(), 5000);
  confine_connection(connection.get(), page_triggers_from_environment());

  // An empty list is no schema: the file is opened as it is.
  if (const std::vector<Migration> &listed = migrations_.at(db_url); !listed.empty())
    if (auto migrated = migrate(connection.get(), listed); !migrated)
      return fail(migrated.error());

  auto database = std::make_shared<Database>(statement_limit_);
  database->connection = std::move(connection);
  // Migrations above ran without a limit: they are the program's own and must finish.
  database->limit.watch(database->connection.get());
  databases_.emplace(db_url, std::move(database));
  return db_url;
}

Result<std::shared_ptr<SqlService::Database>> SqlService::find(const std::string &db_url) {
  std::lock_guard lock(mutex_);
  const auto found = databases_.find(db_url);
  if (found == databases_.end())
    return fail("The database " + db_url + " is not loaded");
  return found->second;
}

Result<Json> SqlService::execute(const std::string &db_url, const std::string &sql, const Json &values) {
  auto database = find(db_url);
  if (!database)
    return fail(database.error());
  std::lock_guard lock(database.value()->mutex);
  sqlite3 *handle = database.value()->connection.get();

  auto statement = prepare_one(handle, sql);
  if (!statement)
    return fail(statement.error());
  if (auto bound = bind_values(handle, statement.value().get(), values); !bound)
    return fail(bound.error());
  const sqlite3_int64 changes_before = sqlite3_total_changes64(handle);
  const bool began_in_transaction = in_transaction(handle);
  database.value()->limit.start();
  int stepped;
  while ((stepped = sqlite3_step(statement.value().get())) == SQLITE_ROW) {
  }
  if (stepped != SQLITE_DONE)
    return database.value()->step_failure(stepped, began_in_transaction);
  // sqlite3_changes64 keeps the count of the last row-changing statement; a statement that changed no
  // row (a schema statement, say) must answer 0, not that older count.
  const bool changed = sqlite3_total_changes64(handle) != changes_before;
  return Json{{"rowsAffected", changed ? sqlite3_changes64(handle) : 0},
              {"lastInsertId", sqlite3_last_insert_rowid(handle)}};
}

Result<Json> SqlService::select(const std::string &db_url, const std::string &sql, const Json &values) {
  auto text = select_text(db_url, sql, values);
  if (!text)
    return fail(text.error());
  return Json::parse(text.value());
}

Result<std::string> SqlService::select_text(const std::string &db_url, const std::string &sql,
                                            const Json &values) {
  auto database = find(db_url);
  if (!database)
    return fail(database.error());
  std::lock_guard lock(database.value()->mutex);
  sqlite3 *handle = database.value()->connection.get();

  auto statement = prepare_one(handle, sql);
  if (!statement)
    return fail(statement.error());
  sqlite3_stmt *query = statement.value().get();
  if (auto bound = bind_values(handle, query, values); !bound)
    return fail(bound.error());
  RowsText rows(query);
  const bool began_in_transaction = in_transaction(handle);
  database.value()->limit.start();
  int stepped;
  while ((stepped = sqlite3_step(query)) == SQLITE_ROW)
    rows.add_current_row();
  if (stepped != SQLITE_DONE)
    return database.value()->step_failure(stepped, began_in_transaction);
  return std::move(rows).finish();
}

Result<bool> SqlService::close(const std::string &db_url) {
  std::lock_guard lock(mutex_);
  // A call still running holds its own reference; the connection closes when that call ends.
  return databases_.erase(db_url) > 0;
}

Result<Json> SqlService::apply(std::string_view operation, const Json &args) {
  const auto text_arg = [&](const char *key) -> Result<std::string> {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
      return fail("The SQL call " + std::string(operation) + " needs a string \"" + key + "\"");
    return args[key].get<std::string>();
  };
  auto db = text_arg("db");
  if (!db)
    return fail(db.error());
  if (operation == "load") {
    auto loaded = load(db.value());
    if (!loaded)
      return fail(loaded.error());
    return Json(loaded.value());
  }
  if (operation == "close") {
    auto closed = close(db.value());
    if (!closed)
      return fail(closed.error());
    return Json(closed.value());
  }
  if (operation == "execute" || operation == "select") {
    auto query = text_arg("query");
    if (!query)
      return fail(query.error());
    const Json values = args.value("values", Json::array());
    return operation == "execute" ? execute(db.value(), query.value(), values)
                                  : select(db.value(), query.value(), values);
  }
  return fail("The SQL service has no operation " + std::string(operation));
}

Result<CommandValue> SqlService::answer(std::string_view operation, const Json &args) {
  const bool well_formed_select = operation == "select" && args.is_object() && args.contains("db") &&
                                  args["db"].is_string() && args.contains("query") &&
                                  args["query"].is_string();
  if (!well_formed_select) {
    auto result = apply(operation, args);
    if (!result)
      return fail(result.error());
    return CommandValue(std::move(result).value());
  }
  auto rows = select_text(args["db"].get<std::string>(), args["query"].get<std::string>(),
                          args.value("values", Json::array()));
  if (!rows)
    return fail(rows.error());
  return CommandValue(JsonText{std::move(rows).value()});
}

} // namespace tavro
