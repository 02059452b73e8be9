#include "sql_confinement.hpp"

#include "sql_transactions.hpp"

#include <cstdlib>
#include <glib.h>
#include <sqlite3.h>
#include <string_view>

namespace tavro {
namespace {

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
// attaches its target), run code of its choosing (the functions above) or leave code in the file.
int confine_to_own_file(void *triggers_allowed, int action, const char *first, const char *second,
                        const char *, const char *) {
  switch (action) {
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
    return SQLITE_DENY;
  // A trigger or a view is code kept in the file, run later by statements of the program's own (a
  // trigger on the library's table fires at the next save). The schema has none.
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_CREATE_TEMP_TRIGGER:
    return triggers_allowed ? SQLITE_OK : SQLITE_DENY;
  case SQLITE_CREATE_VIEW:
  case SQLITE_CREATE_TEMP_VIEW:
    return SQLITE_DENY;
  case SQLITE_PRAGMA:
    return first && is_refused_pragma(first, second != nullptr) ? SQLITE_DENY : SQLITE_OK;
  case SQLITE_FUNCTION:
    return second && is_refused_function(second) ? SQLITE_DENY : SQLITE_OK;
  default:
    return SQLITE_OK;
  }
}

// Steps the statements a progress handler interrupts: every fourth thousand virtual machine
// instructions, cheap beside the work itself.
constexpr int progress_interval = 4000;

} // namespace

void confine_connection(sqlite3 *handle, PageTriggers triggers) {
  // Any non-null pointer tells the authorizer that triggers are let through.
  static int let_through = 1;
  const bool allowed = triggers == PageTriggers::allowed_for_tests;
  sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Nor does one that a file already holds (made before these were refused) run.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, allowed ? 1 : 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_set_authorizer(handle, confine_to_own_file, allowed ? &let_through : nullptr);
}

PageTriggers page_triggers_from_environment() {
  const char *setting = std::getenv("TAVRO_TEST_PAGE_TRIGGERS");
  return setting && std::string_view(setting) == "1" ? PageTriggers::allowed_for_tests
                                                     : PageTriggers::refused;
}

// SQLite calls this every few thousand steps of a statement; a non-zero answer interrupts it, and
// the interrupted statement's changes are rolled back.
int StatementLimit::past_deadline(void *self) {
  return std::chrono::steady_clock::now() > static_cast<StatementLimit *>(self)->deadline_ ? 1 : 0;
}

void StatementLimit::watch(sqlite3 *handle) {
  sqlite3_progress_handler(handle, progress_interval, &StatementLimit::past_deadline, this);
}

void StatementLimit::start() {
  deadline_ = std::chrono::steady_clock::now() + limit_;
}

std::string StatementLimit::stopped_text(bool transaction_lost) const {
  const std::string duration = limit_.count() % 1000 == 0 ? std::to_string(limit_.count() / 1000) + " s"
                                                          : std::to_string(limit_.count()) + " ms";
  std::string text = "The SQL statement ran for more than " + duration + " and was stopped; ";
  text += transaction_lost ? transaction_lost_text : "nothing it changed was kept";
  return text;
}

} // namespace tavro
