/*
 * Tests the dispatcher that turns a command name and JSON arguments into one answer. The fixture
 * builds a host whose folders lie in a temporary directory, whose workers are plain threads and
 * whose binary bodies come from a local store. Tests mostly go through call(), which waits for the
 * answer, or through rejection() and value_of(), which unpack it. They cover which names are
 * taken, how arguments are refused, which thread answers, and what the commands leave on disk or
 * in the host's shared state.
 */
#include "lib/core/blob_store.hpp"
#include "lib/core/command_args.hpp"
#include "lib/core/command_host.hpp"
#include "lib/core/file_reads.hpp"
#include "lib/core/file_scope.hpp"
#include "lib/core/launch_file.hpp"
#include "lib/core/start_notices.hpp"
#include "lib/core/waiting_writes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tavro::Bytes;
using tavro::CommandValue;
using tavro::Json;
using tavro::Result;

// A worker pool stand-in: one thread per task, all joined when the test ends.
class TestWorkers {
public:
  // A thread that is still joinable when destroyed ends the program, so each one is joined here.
  ~TestWorkers() {
    for (auto &thread : threads_)
      thread.join();
  }
  void run(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // Counted before the thread exists and under the lock, so a test that reads started() after a
    // dispatch sees that dispatch's task even if it has not run yet.
    ++started_;
    threads_.emplace_back(std::move(task));
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  int started_ = 0;
};

// host_ holds a plain pointer to pending_ and callbacks that reach workers_ and blobs_ through the
// fixture. Tests that need a file scope, notices or waiting writes point host_ at their own local
// objects, which therefore have to live until the last call is answered.
class Dispatch : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tavro-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Everything the commands store goes below the temporary root, so TearDown can remove it in
    // one step.
    host_.paths = tavro::AppPaths::under(root_);
    host_.pending_open = &pending_;
    host_.run_in_background = [this](std::function<void()> task) { workers_.run(std::move(task)); };
    host_.take_blob = [this](const std::string &id) { return blobs_.take(id); };
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  struct Answer {
    Result<CommandValue> result;
    std::thread::id thread;
  };

  // Dispatches one call and waits for its answer; nothing when the dispatcher declined the call.
  std::optional<Answer> call(const std::string &name, const Json &args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    auto replies = std::make_shared<std::atomic<int>>(0);
    const bool taken =
        tavro::dispatch_command(host_, name, args, [promise, replies](Result<CommandValue> result) {
          if (replies->fetch_add(1) == 0)
            promise->set_value(Answer{std::move(result), std::this_thread::get_id()});
        });
    // Taking a call and answering it go together: when the dispatcher returns false, the caller is
    // told so by that value and the callback must stay unused.
    if (!taken) {
      EXPECT_EQ(replies->load(), 0) << "a declined call must not be answered";
      return std::nullopt;
    }
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    Answer answer = answered.get();
    EXPECT_EQ(replies->load(), 1) << name;
    return answer;
  }

  // The rejection text of a call that must fail.
  std::string rejection(const std::string &name, const Json &args) {
    auto answer = call(name, args);
    if (!answer)
      return "<declined>";
    EXPECT_FALSE(answer->result.ok()) << name << " " << args.dump();
    return answer->result.ok() ? "<resolved>" : answer->result.error();
  }

  // Turns a byte result into a JSON array of numbers, so a loaded book can be compared with a
  // literal such as Json({0, 1, 2, 255}). Tests that care about the type of the result use call()
  // instead.
  Json value_of(const std::string &name, const Json &args) {
    auto answer = call(name, args);
    if (!answer || !answer->result.ok()) {
      ADD_FAILURE() << name << ": " << (answer ? answer->result.error() : "declined");
      return Json("<failed>");
    }
    if (const auto *bytes = std::get_if<Bytes>(&answer->result.value()))
      return Json(*bytes);
    return std::get<Json>(answer->result.value());
  }

  // Returns the id that a call then sends as {"__tavro_blob": id} in place of the byte array;
  // host_.take_blob looks it up in the same store.
  std::string park_blob(Bytes bytes) { return blobs_.put(std::move(bytes)); }

  std::filesystem::path root_;
  tavro::PendingOpen pending_;
  TestWorkers workers_;
  // The page's buffers in transit, as the application keeps them.
  tavro::BlobStore blobs_;
  tavro::CommandHost host_;
};

TEST_F(Dispatch, DeclinesNamesThatAreNotExactlyACommand) {
  // Near misses on purpose: a letter short, other case, a space at either end, a hyphen, a
  // trailing underscore. take_pending_open_file has 22 bytes, so one name is longer than that, and
  // the empty name covers the other end.
  const std::string names[] = {"book_sav",
                               "Book_save",
                               "BOOK_SAVE",
                               "book_save ",
                               " book_save",
                               "",
                               "book-save",
                               "take_pending_open_file_",
                               "a_name_much_longer_than_22_bytes",
                               "plugin:sql|load"};
  for (const std::string &name : names) {
    EXPECT_FALSE(call(name, Json::object())) << name;
    // The name goes into the text unchanged, so the empty name gives two spaces between "Command"
    // and "not".
    EXPECT_EQ(tavro::command_not_found_text(name), "Command " + name + " not found");
  }
  EXPECT_EQ(workers_.started(), 0);
}

// Arguments that are not an object count as having no keys: null and the array ["id"] both give
// the missing key text, although the array contains the word as a value. With one of two keys
// present, the text names the absent one.
TEST_F(Dispatch, RejectsAMissingKeyNamingTheCommandAndTheKey) {
  const struct {
    const char *command;
    Json args;
    const char *text;
  } cases[] = {
      {"book_exists", Json::object(), "command book_exists missing required key id"},
      {"book_load", Json(nullptr), "command book_load missing required key id"},
      {"book_delete", Json::array({"id"}), "command book_delete missing required key id"},
      {"book_save", {{"bytes", Json::array()}}, "command book_save missing required key id"},
      {"book_save", {{"id", "a"}}, "command book_save missing required key bytes"},
      {"print_open", {{"bytes", Json::array()}}, "command print_open missing required key name"},
      {"print_open_stored", {{"id", "a"}}, "command print_open_stored missing required key name"},
      {"oauth_token_request",
       {{"form", Json::object()}},
       "command oauth_token_request missing required key url"},
      {"oauth_token_request",
       {{"url", "https://x"}},
       "command oauth_token_request missing required key form"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rejection(c.command, c.args), c.text) << c.command << " " << c.args.dump();
}

// A key that is present with an unusable value gets a different text from a missing one; even
// {"id": null} is reported as invalid and not as missing. Bytes must be whole numbers from 0 to
// 255, so 256, -1, 1.5 and true are refused, as are strings. An object is accepted only if it
// names a parked body by a string id, so an unknown id and the number 7 both fail.
TEST_F(Dispatch, RejectsArgumentsOfTheWrongTypeOrRange) {
  const struct {
    const char *command;
    Json args;
    const char *prefix;
  } cases[] = {
      {"book_save", {{"id", "a"}, {"bytes", {1, 2, 256}}}, "invalid args `bytes` for command `book_save`: "},
      {"book_save", {{"id", "a"}, {"bytes", {-1}}}, "invalid args `bytes` for command `book_save`: "},
      {"book_save", {{"id", "a"}, {"bytes", {1.5}}}, "invalid args `bytes` for command `book_save`: "},
      {"book_save", {{"id", "a"}, {"bytes", {true}}}, "invalid args `bytes` for command `book_save`: "},
      {"book_save", {{"id", "a"}, {"bytes", "AAEC"}}, "invalid args `bytes` for command `book_save`: "},
      {"book_save",
       {{"id", "a"}, {"bytes", Json::object()}},
       "invalid args `bytes` for command `book_save`: "},
      {"book_save",
       {{"id", "a"}, {"bytes", {{"__tavro_blob", "never-parked"}}}},
       "invalid args `bytes` for command `book_save`: "},
      {"book_save",
       {{"id", "a"}, {"bytes", {{"__tavro_blob", 7}}}},
       "invalid args `bytes` for command `book_save`: "},
      {"book_save", {{"id", 12}, {"bytes", Json::array()}}, "invalid args `id` for command `book_save`: "},
      {"book_load", {{"id", nullptr}}, "invalid args `id` for command `book_load`: "},
      {"print_open", {{"name", "a.pdf"}, {"bytes", "x"}}, "invalid args `bytes` for command `print_open`: "},
      {"oauth_token_request",
       {{"url", "https://x"}, {"form", {{"code", 5}}}},
       "invalid args `form` for command `oauth_token_request`: "},
      {"oauth_token_request",
       {{"url", "https://x"}, {"form", "code=5"}},
       "invalid args `form` for command `oauth_token_request`: "},
  };
  for (const auto &c : cases) {
    const std::string text = rejection(c.command, c.args);
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // prefix. The wording after the prefix is left open, but the next check demands that there is
    // some.
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), std::string(c.prefix).size()) << "the description is missing: " << text;
  }
  // Nothing was written by the refused saves.
  EXPECT_FALSE(std::filesystem::exists(host_.paths.books_dir()));
}

// The index counts from zero: in {0, 255, 256} the value 255 still fits a byte, so the text must
// point at 256 and index 2.
TEST_F(Dispatch, DescribesTheFaultyElementOfAByteArray) {
  const std::string text = rejection("book_save", {{"id", "a"}, {"bytes", {0, 255, 256}}});
  EXPECT_NE(text.find("256"), std::string::npos) << text;
  EXPECT_NE(text.find("index 2"), std::string::npos) << text;
}

// Only the keys a command uses are checked, so "bytes" may hold a string here although book_save
// would refuse it.
TEST_F(Dispatch, IgnoresKeysTheCommandDoesNotUse) {
  EXPECT_EQ(value_of("book_exists", {{"id", "missing"}, {"bytes", "not bytes"}, {"other", 1}}), Json(false));
  EXPECT_EQ(value_of("take_pending_open_file", {{"anything", true}}), Json(nullptr));
}

TEST_F(Dispatch, SavesAndLoadsBooksAsByteArraysOrBinaryBodies) {
  EXPECT_EQ(value_of("book_save", {{"id", "json_book"}, {"bytes", {0, 1, 2, 255}}}), Json(nullptr));
  EXPECT_EQ(value_of("book_load", {{"id", "json_book"}}), Json({0, 1, 2, 255}));

  const Bytes body(100000, 0x5a);
  // Parking moves the body into the store; the call itself carries just the id.
  const std::string blob = park_blob(body);
  EXPECT_EQ(value_of("book_save", {{"id", "binary_book"}, {"bytes", {{"__tavro_blob", blob}}}}),
            Json(nullptr));
  auto loaded = call("book_load", {{"id", "binary_book"}});
  ASSERT_TRUE(loaded && loaded->result.ok());
  // Byte results stay bytes, so the shell can choose their wire form.
  ASSERT_TRUE(std::holds_alternative<Bytes>(loaded->result.value()));
  EXPECT_EQ(std::get<Bytes>(loaded->result.value()), body);

  // A binary body serves one call only.
  const std::string again = rejection("book_save", {{"id", "other"}, {"bytes", {{"__tavro_blob", blob}}}});
  // Taking the body removed it from the store, so the used id is refused exactly like one that was
  // never parked.
  EXPECT_EQ(again.rfind("invalid args `bytes` for command `book_save`: ", 0), 0u) << again;

  // An empty book is a valid book: it is stored as a file of 0 bytes and counts as existing until
  // it is deleted.
  EXPECT_EQ(value_of("book_save", {{"id", "empty"}, {"bytes", Json::array()}}), Json(nullptr));
  EXPECT_EQ(std::filesystem::file_size(host_.paths.books_dir() / "empty"), 0u);
  EXPECT_EQ(value_of("book_exists", {{"id", "empty"}}), Json(true));
  EXPECT_EQ(value_of("book_delete", {{"id", "empty"}}), Json(nullptr));
  EXPECT_EQ(value_of("book_exists", {{"id", "empty"}}), Json(false));
}

// With "from" the host copies a file itself instead of receiving bytes. Two conditions have to
// hold: the file was chosen by the user, and its reading was recorded. The test meets them one
// after the other and sees a different refusal for each one that is missing.
TEST_F(Dispatch, RefusesAHostSideCopyOfAFileTheUserDidNotChooseAsSuch) {
  const auto chosen = root_ / "chosen.txt";
  const auto other = root_ / "other.txt";
  for (const auto &path : {chosen, other})
    std::ofstream(path) << "words";
  tavro::FileScope scope({});
  scope.allow_chosen_file(chosen);
  tavro::FileReads reads;
  host_.file_scope = &scope;
  host_.file_reads = &reads;
  EXPECT_EQ(rejection("book_save", {{"id", "a"}, {"from", other.string()}}), tavro::not_chosen_file_text);
  // A chosen file the page never read is one whose bytes the host cannot vouch for.
  EXPECT_EQ(rejection("book_save", {{"id", "a"}, {"from", chosen.string()}}), tavro::source_changed_text);
  // Records the file as read, which is what turns the refusal above into a successful save of the
  // same path.
  ASSERT_TRUE(tavro::read_and_record(chosen, reads).ok());
  EXPECT_EQ(value_of("book_save", {{"id", "a"}, {"from", chosen.string()}}), Json(nullptr));
  // The source holds "words", so the stored copy has 5 bytes.
  EXPECT_EQ(std::filesystem::file_size(host_.paths.books_dir() / "a"), 5u);
}

// Errors from the command itself reach the page without the command name or a prefix, unlike
// argument errors. Both commands report a book that does not exist this way, so deleting twice is
// an error and not a silent success.
TEST_F(Dispatch, PassesBodyFailuresOnUnchanged) {
  EXPECT_EQ(rejection("book_load", {{"id", "never_saved"}}), "No such file or directory (os error 2)");
  EXPECT_EQ(rejection("book_delete", {{"id", "never_saved"}}), "No such file or directory (os error 2)");
}

TEST_F(Dispatch, RunsBookCommandsOnTheWorkersAndAnswersEachCallOnce) {
  EXPECT_EQ(value_of("book_save", {{"id", "one"}, {"bytes", {1}}}), Json(nullptr));
  EXPECT_EQ(value_of("book_save", {{"id", "two"}, {"bytes", {2, 2}}}), Json(nullptr));
  // The two saves above also started workers, so the count is taken here and compared as a
  // difference at the end.
  const int before = workers_.started();

  // Two loads issued together both resolve, each with its own bytes, on a worker thread.
  std::promise<Result<CommandValue>> first, second;
  std::thread::id first_thread, second_thread;
  // Dispatched directly because call() would wait for the first answer before the second load
  // could be issued.
  ASSERT_TRUE(tavro::dispatch_command(host_, "book_load", {{"id", "one"}}, [&](Result<CommandValue> r) {
    // Stored before set_value: the future hands over what was written before it, so the test may
    // read the thread id after get() without a lock.
    first_thread = std::this_thread::get_id();
    first.set_value(std::move(r));
  }));
  ASSERT_TRUE(tavro::dispatch_command(host_, "book_load", {{"id", "two"}}, [&](Result<CommandValue> r) {
    second_thread = std::this_thread::get_id();
    second.set_value(std::move(r));
  }));
  // Both answers are awaited before anything is checked, since the callbacks refer to local
  // variables of this test.
  auto one = first.get_future().get();
  auto two = second.get_future().get();
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_EQ(std::get<Bytes>(one.value()), Bytes({1}));
  EXPECT_EQ(std::get<Bytes>(two.value()), Bytes({2, 2}));
  EXPECT_NE(first_thread, std::this_thread::get_id());
  EXPECT_NE(second_thread, std::this_thread::get_id());
  EXPECT_EQ(workers_.started(), before + 2);
}

// This command needs no worker: the callback runs on the calling thread and the worker count stays
// the same. Taking the name also clears it, so a second call answers null.
TEST_F(Dispatch, AnswersTheLaunchFileOnTheCallingThreadOnce) {
  pending_.set("Book.PDF");
  const int before = workers_.started();
  auto first = call("take_pending_open_file", Json::object());
  ASSERT_TRUE(first && first->result.ok());
  EXPECT_EQ(first->thread, std::this_thread::get_id());
  EXPECT_EQ(std::get<Json>(first->result.value()), Json("Book.PDF"));
  EXPECT_EQ(value_of("take_pending_open_file", Json::object()), Json(nullptr));
  EXPECT_EQ(workers_.started(), before);

  host_.pending_open = nullptr; // no managed state: nothing to hand out
  EXPECT_EQ(value_of("take_pending_open_file", Json::object()), Json(nullptr));
}

TEST_F(Dispatch, HandsTheStartNoticesOutOnce) {
  tavro::StartNotices notices;
  // Asked before host_.start_notices is set: the answer is an empty list, not null and not an
  // error.
  EXPECT_EQ(value_of("take_start_notices", Json::object()), Json::array());
  host_.start_notices = &notices;
  notices.add("The library database tavro.db was empty (0 bytes).");
  notices.add("The file tavro-settings.json was damaged.");
  // The notices come back in the order they were added, and taking them empties the list.
  EXPECT_EQ(value_of("take_start_notices", Json::object()),
            Json::array({"The library database tavro.db was empty (0 bytes).",
                         "The file tavro-settings.json was damaged."}));
  EXPECT_EQ(value_of("take_start_notices", Json::object()), Json::array());
}

// The page's list of the changes it could not store reaches the host's list at once, on the calling
// thread; anything but a list of texts is refused.
TEST_F(Dispatch, NotesTheChangesThatWaitForRoom) {
  tavro::WaitingWrites waiting;
  host_.waiting_writes = &waiting;
  const auto before = workers_.started();
  EXPECT_EQ(value_of("note_waiting_writes", Json{{"changes", Json::array({"Highlight deleted"})}}), Json(nullptr));
  EXPECT_EQ(waiting.list(), std::vector<std::string>{"Highlight deleted"});
  // The page sends its whole list each time, and it replaces the previous one; an empty list
  // therefore clears what was noted.
  EXPECT_EQ(value_of("note_waiting_writes", Json{{"changes", Json::array()}}), Json(nullptr));
  EXPECT_TRUE(waiting.list().empty());
  EXPECT_EQ(workers_.started(), before);
  // No key at all, a bare text and a list holding a number are refused with a text that names the
  // key. The list was empty before, so the check after the loop shows that none of them was
  // stored.
  for (const Json &args : {Json::object(), Json{{"changes", "Highlight deleted"}}, Json{{"changes", Json::array({1})}}})
    EXPECT_NE(rejection("note_waiting_writes", args).find("changes"), std::string::npos) << args.dump();
  EXPECT_TRUE(waiting.list().empty());
}

// Files handed over by later starts before the page asked follow the launch file as events, in the
// order they came, each admitted for reading; the answer comes first.
TEST_F(Dispatch, FilesHandedOverBeforeTheTakeFollowTheLaunchFileInOrder) {
  std::filesystem::create_directories(root_ / "shelf");
  for (const char *name : {"a.pdf", "b.epub", "c.txt"})
    std::ofstream(root_ / "shelf" / name) << "x";
  tavro::FileScope scope({});
  host_.file_scope = &scope;
  std::vector<std::string> log;
  // Writes down the event name and the path of each event in one text, so a single comparison
  // covers names, paths and order.
  host_.emit_event = [&](const std::string &event, Json payload) {
    log.push_back(event + " " + payload.value("path", ""));
  };
  pending_.set((root_ / "shelf" / "a.pdf").string());
  // hand_over returns true as long as the page has not asked yet, which means the file was queued
  // and the caller has nothing more to send.
  ASSERT_TRUE(pending_.hand_over((root_ / "shelf" / "b.epub").string()));
  ASSERT_TRUE(pending_.hand_over((root_ / "shelf" / "c.txt").string()));
  EXPECT_EQ(value_of("take_pending_open_file", Json::object()), Json((root_ / "shelf" / "a.pdf").string()));
  // Only the two later files appear as events; a.pdf is the answer of the call and must not be
  // announced a second time.
  EXPECT_EQ(log, (std::vector<std::string>{"tavro://open-file " + (root_ / "shelf" / "b.epub").string(),
                                           "tavro://open-file " + (root_ / "shelf" / "c.txt").string()}));
  for (const char *name : {"a.pdf", "b.epub", "c.txt"})
    EXPECT_TRUE(scope.may_read(root_ / "shelf" / name)) << name;
  // Once taken, nothing more: later hand-overs are sent by the window itself.
  EXPECT_FALSE(pending_.hand_over((root_ / "shelf" / "c.txt").string()));
  EXPECT_EQ(value_of("take_pending_open_file", Json::object()), Json(nullptr));
  EXPECT_EQ(log.size(), 2u);
}

// A folder named at launch admits nothing below it; a file named at launch becomes readable.
TEST_F(Dispatch, TheLaunchFileIsAdmittedButALaunchFolderIsNot) {
  std::filesystem::create_directories(root_ / "shelf");
  std::ofstream(root_ / "shelf" / "book.epub") << "x";
  std::ofstream(root_ / "shelf" / "private.txt") << "x";
  tavro::FileScope scope({});
  host_.file_scope = &scope;
  // The text contains ".pdf", but its last step goes back up, so the path stands for the shelf
  // folder itself. A check that looked only at the spelling could mistake it for a book.
  pending_.set((root_ / "shelf").string() + "/.pdf/..");
  (void)value_of("take_pending_open_file", Json::object());
  pending_.set((root_ / "shelf").string());
  (void)value_of("take_pending_open_file", Json::object());
  EXPECT_FALSE(scope.may_read(root_ / "shelf" / "private.txt"));
  pending_.set((root_ / "shelf" / "book.epub").string());
  (void)value_of("take_pending_open_file", Json::object());
  EXPECT_TRUE(scope.may_read(root_ / "shelf" / "book.epub"));
  // Admitting book.epub opens that one file; its neighbour in the same folder stays closed.
  EXPECT_FALSE(scope.may_read(root_ / "shelf" / "private.txt"));
}

TEST_F(Dispatch, RejectsRatherThanRunningABodyWithoutWorkers) {
  // Calling an empty std::function would throw, so the dispatcher has to notice this first. It
  // still takes the call and answers with an error, because a declined call would mean that the
  // command does not exist.
  host_.run_in_background = nullptr;
  const std::string text = rejection("book_exists", {{"id", "x"}});
  EXPECT_NE(text.find("worker"), std::string::npos) << text;
}

} // namespace
