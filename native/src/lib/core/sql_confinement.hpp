// What bounds the page's statements: an authorizer that keeps every statement of a connection to its
// own database file and away from code of the page's choosing, and a time limit past which a
// statement is stopped.
#pragma once

#include <chrono>
#include <string>

typedef struct sqlite3 sqlite3;

namespace tavro {

// Whether the page may make triggers: never, but for end-to-end tests that make a write fail at a
// chosen point (the test-only setting TAVRO_TEST_PAGE_TRIGGERS=1, which the page cannot set).
enum class PageTriggers { refused, allowed_for_tests };

// Installs the authorizer and the settings that go with it: nothing a statement sends may open,
// create or copy another file (ATTACH, VACUUM INTO, which attaches its target), loosen the schema's
// protection, load code or keep code in the file (triggers, views); none that a file holds runs.
void confine_connection(sqlite3 *handle, PageTriggers triggers = PageTriggers::refused);

// What the process's environment says of page triggers (see PageTriggers).
PageTriggers page_triggers_from_environment();

// How long one statement of a connection may run. Calls on a database wait for each other, so a
// statement without end would hold every other call.
class StatementLimit {
public:
  explicit StatementLimit(std::chrono::milliseconds limit) : limit_(limit) {}
  StatementLimit(const StatementLimit &) = delete;
  StatementLimit &operator=(const StatementLimit &) = delete;

  // From now on a statement of `handle` past its time is interrupted (its changes rolled back).
  // The limit is consulted by the connection for as long as it lives, so it must outlive it.
  void watch(sqlite3 *handle);
  // Starts the clock of the statement about to run.
  void start();
  // The error for a statement it stopped; `transaction_lost`: SQLite rolled back the whole open
  // transaction with it, not only the statement.
  std::string stopped_text(bool transaction_lost) const;

private:
  static int past_deadline(void *self);

  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

} // namespace tavro
