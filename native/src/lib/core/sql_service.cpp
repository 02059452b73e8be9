#include "sql_service.hpp"

#include "command_args.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <glib.h>
#include <limits>
#include <sqlite3.h>

namespace tavro {
namespace {

struct ConnectionCloser {
  void operator()(sqlite3 *handle) const { sqlite3_close_v2(handle); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

constexpr std::string_view url_prefix = "sqlite:";
constexpr const char *migrations_table = "_tavro_migrations";

Failure database_failure(sqlite3 *handle) {
  return fail(sqlite3_errmsg(handle));
}

// Plain statements with no values and no rows of interest (schema, transactions, bookkeeping).
Result<void> run_script(sqlite3 *handle, const std::string &sql) {
  char *raw_message = nullptr;
  if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &raw_message) != SQLITE_OK) {
    std::string message = raw_message ? raw_message : sqlite3_errmsg(handle);
    sqlite3_free(raw_message);
    return fail(message);
  }
  return {};
}

// Exactly one statement: a tail that holds another statement (or anything that is not whitespace or
// a comment) is refused, so that values bound to the first cannot be followed by unbound SQL.
Result<Statement> prepare_one(sqlite3 *handle, const std::string &sql) {
  sqlite3_stmt *raw = nullptr;
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
    return database_failure(handle);
  Statement statement(raw);
  if (!statement)
    return fail("The SQL text holds no statement");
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
  if (given != static_cast<std::size_t>(wanted))
    return fail("The statement has " + std::to_string(wanted) + " placeholders but " + std::to_string(given) +
                " values were given");
  for (int i = 0; i < wanted; ++i) {
    const Json &value = values[static_cast<std::size_t>(i)];
    const int index = i + 1;
    int bound = SQLITE_OK;
    if (value.is_null()) {
      bound = sqlite3_bind_null(statement, index);
    } else if (value.is_boolean()) {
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
      bound = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (bound != SQLITE_OK)
      return database_failure(handle);
  }
  return {};
}

// A blob crosses to the page as {"$blob": "<base64>"}, which the page turns back into bytes: as an
// array of numbers a 10 MB blob was 40 MB of JSON that took over a minute to write and read. No other
// value can take that form, since text columns are always JSON strings.
constexpr const char *blob_key = "$blob";

std::string blob_base64(sqlite3_stmt *statement, int column) {
  const auto *data = static_cast<const guchar *>(sqlite3_column_blob(statement, column));
  const auto size = static_cast<gsize>(sqlite3_column_bytes(statement, column));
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
    out.append(column_value(statement, column).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

// Pragmas that would let a statement reach other files or loosen the schema's protection.
bool is_refused_pragma(std::string_view name, bool setting) {
  static constexpr std::string_view always[] = {"writable_schema", "temp_store_directory",
                                                "data_store_directory"};
  static constexpr std::string_view when_set[] = {"schema_version", "trusted_schema"};
  std::string lower(name);
  for (char &c : lower)
    c = static_cast<char>(g_ascii_tolower(c));
  for (std::string_view refused : always)
    if (lower == refused)
      return true;
  if (setting)
    for (std::string_view refused : when_set)
      if (lower == refused)
        return true;
  return false;
}

// Functions the page may never call: load_extension loads code; fts3_tokenizer registers a tokenizer
// from a pointer given as a blob (a crafted one sends the library into any address, and the one-value
// form reads out a code address). The setting below turns the second off as well, but a value bound
// to a placeholder gets through it, so the authorizer refuses the name in every form.
bool is_refused_function(const char *name) {
  static constexpr const char *refused[] = {"load_extension", "fts3_tokenizer"};
  for (const char *function : refused)
    if (g_ascii_strcasecmp(name, function) == 0)
      return true;
  return false;
}

// Every statement of a connection is checked here: the page names its database by a plain file
// name, and nothing it sends may open, create or copy another file (ATTACH, VACUUM INTO, which
// attaches its target) or run code of its choosing (the functions above).
int confine_to_own_file(void *, int action, const char *first, const char *second, const char *,
                        const char *) {
  switch (action) {
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
    return SQLITE_DENY;
  case SQLITE_PRAGMA:
    return first && is_refused_pragma(first, second != nullptr) ? SQLITE_DENY : SQLITE_OK;
  case SQLITE_FUNCTION:
    return second && is_refused_function(second) ? SQLITE_DENY : SQLITE_OK;
  default:
    return SQLITE_OK;
  }
}

void confine_connection(sqlite3 *handle) {
  sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_set_authorizer(handle, confine_to_own_file, nullptr);
}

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
  if (sqlite3_step(lookup.value().get()) == SQLITE_ROW) {
    const auto *recorded = reinterpret_cast<const char *>(sqlite3_column_text(lookup.value().get(), 0));
    if (sqlite3_column_int(lookup.value().get(), 1) == 0)
      return give_up(label + " was left partially applied");
    if (!recorded || checksum != recorded)
      return give_up(label + " was applied with SQL that differs from this program's");
    lookup.value().reset();
    return run_script(handle, "COMMIT");
  }
  lookup.value().reset();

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
  if (sqlite3_step(insert) != SQLITE_DONE)
    return give_up(sqlite3_errmsg(handle));
  record.value().reset();
  if (auto committed = run_script(handle, "COMMIT"); !committed)
    return give_up(label + " could not be committed: " + committed.error());
  return {};
}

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
  if (stepped != SQLITE_DONE)
    return database_failure(handle);
  recorded.value().reset();

  for (const Migration &migration : migrations)
    if (auto applied = apply_migration(handle, migration); !applied)
      return applied;
  return {};
}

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
  std::mutex mutex; // one call at a time on the connection
  Connection connection;
  // When the statement now running must stop; set under `mutex` before each statement.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::chrono::milliseconds limit{default_statement_limit};

  // SQLite calls this every few thousand steps of a statement; a non-zero answer interrupts it, and
  // the interrupted statement's changes are rolled back.
  static int past_deadline(void *self) {
    return std::chrono::steady_clock::now() > static_cast<Database *>(self)->deadline ? 1 : 0;
  }
  void start_statement() { deadline = std::chrono::steady_clock::now() + limit; }
  // The error for a failed step: an interrupt is our time limit, said as such. SQLite rolls back
  // the whole open transaction on some failures (an interrupted write, a full disk): then the text
  // says that everything written since the transaction began is gone, not only this statement's.
  Failure step_failure(int stepped, bool in_transaction) {
    const bool transaction_lost = in_transaction && sqlite3_get_autocommit(connection.get()) != 0;
    std::string text;
    if (stepped == SQLITE_INTERRUPT) {
      const std::string duration = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                             : std::to_string(limit.count()) + " ms";
      text = "The SQL statement ran for more than " + duration + " and was stopped; ";
      text += transaction_lost ? "its whole transaction was rolled back: nothing written in it was kept"
                               : "nothing it changed was kept";
      return fail(text);
    }
    Failure failure = database_failure(connection.get());
    if (!transaction_lost)
      return failure;
    return fail(failure.text + "; its whole transaction was rolled back: nothing written in it was kept");
  }
};

namespace {
// Steps the statements a progress handler interrupts: every fourth thousand virtual machine
// instructions, cheap beside the work itself.
constexpr int progress_interval = 4000;
} // namespace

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
  confine_connection(connection.get());

  if (const auto listed = migrations_.find(db_url); listed != migrations_.end())
    if (auto migrated = migrate(connection.get(), listed->second); !migrated)
      return fail(migrated.error());

  auto database = std::make_shared<Database>();
  database->connection = std::move(connection);
  database->limit = statement_limit_;
  // Migrations above ran without a limit: they are the program's own and must finish.
  sqlite3_progress_handler(database->connection.get(), progress_interval, &Database::past_deadline,
                           database.get());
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
  const bool in_transaction = sqlite3_get_autocommit(handle) == 0;
  database.value()->start_statement();
  int stepped;
  while ((stepped = sqlite3_step(statement.value().get())) == SQLITE_ROW) {
  }
  if (stepped != SQLITE_DONE)
    return database.value()->step_failure(stepped, in_transaction);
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
  const int columns = sqlite3_column_count(query);
  // Each column's key, written once for all rows. A name given twice keeps its last value, as a
  // JSON object built key by key would.
  std::vector<std::string> names;
  for (int column = 0; column < columns; ++column)
    names.push_back(to_valid_utf8(sqlite3_column_name(query, column)));
  std::vector<std::string> keys(names.size());
  std::vector<bool> shadowed(names.size(), false);
  for (std::size_t column = 0; column < names.size(); ++column) {
    shadowed[column] = std::find(names.begin() + static_cast<std::ptrdiff_t>(column) + 1, names.end(),
                                 names[column]) != names.end();
    append_json_string(keys[column], names[column]);
    keys[column].push_back(':');
  }
  std::string rows = "[";
  const bool in_transaction = sqlite3_get_autocommit(handle) == 0;
  database.value()->start_statement();
  int stepped;
  while ((stepped = sqlite3_step(query)) == SQLITE_ROW) {
    if (rows.size() > 1)
      rows.push_back(',');
    rows.push_back('{');
    bool first = true;
    for (int column = 0; column < columns; ++column) {
      if (shadowed[static_cast<std::size_t>(column)])
        continue;
      if (!first)
        rows.push_back(',');
      first = false;
      rows.append(keys[static_cast<std::size_t>(column)]);
      append_column(rows, query, column);
    }
    rows.push_back('}');
  }
  if (stepped != SQLITE_DONE)
    return database.value()->step_failure(stepped, in_transaction);
  rows.push_back(']');
  return rows;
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
