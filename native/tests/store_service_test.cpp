/*
 * Exercises StoreService against real files: values are set in memory, written on save, read back
 * by a second service and kept aside when a file is damaged. The Store fixture supplies the
 * folder; a test builds a service on it, loads a store by file name, then compares the service's
 * answers with what is on disk. Calls reach the service as typed methods, as apply with JSON
 * arguments and an immediate answer, or as call, which answers through a callback. For that last
 * path ShufflingWorkers supplies disorder, so any order seen in the answers has to come from the
 * service.
 */
#include "lib/core/store_service.hpp"

#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tavro::CommandValue;
using tavro::Json;
using tavro::Result;
using tavro::StoreService;

// Binary mode keeps the bytes as they are, so damaged content can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed before the function returns and a
// service may read it straight away. An existing file is truncated.
void write_text(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using tavro::test_files::names_in;

// GoogleTest builds a new fixture for each test, so no files carry over. The members must stay in
// this order, because root_ is built from scratch_ and data_ from root_.
class Store : public ::testing::Test {
protected:
  tavro::test_files::ScratchFolder scratch_{"tavro-store"};
  const fs::path root_ = scratch_.path();
  // Only the path is made here, not the folder, which lets a test check that refused calls create
  // nothing. It lies two levels below the root, so a name starting with ../ would still land
  // inside the scratch folder.
  const fs::path data_ = root_ / "data" / "com.example";
};

TEST_F(Store, KeepsJsonValuesAndWritesThemAsOneObject) {
  StoreService store(data_);
  const std::string name = "tavro-settings.json";
  ASSERT_EQ(store.load(name).value(), name);
  ASSERT_TRUE(store.set(name, "tavro_theme", "dark").ok());
  ASSERT_TRUE(store.set(name, "tavro_list", Json::parse(R"([1,"two",{"three":3}])")).ok());
  ASSERT_TRUE(store.set(name, "gone", 1).ok());

  EXPECT_EQ(store.get(name, "tavro_theme").value(), Json("dark"));
  // An absent key is a successful call with an empty optional, which keeps it apart from a failed
  // call.
  EXPECT_EQ(store.get(name, "absent").value(), std::nullopt);
  EXPECT_TRUE(store.has(name, "gone").value());
  EXPECT_TRUE(store.remove(name, "gone").value());
  // Removing a key twice is no error: the call succeeds both times, and the value tells whether
  // the key was there.
  EXPECT_FALSE(store.remove(name, "gone").value());
  EXPECT_FALSE(store.has(name, "gone").value());
  EXPECT_EQ(store.length(name).value(), 2u);
  // Keys come back sorted, not in the order they were set: tavro_theme was set first but is listed
  // second. The values and entries below follow the same order.
  EXPECT_EQ(store.keys(name).value(), (std::vector<std::string>{"tavro_list", "tavro_theme"}));
  EXPECT_EQ(store.values(name).value(), Json::parse(R"([[1,"two",{"three":3}],"dark"])"));
  EXPECT_EQ(store.entries(name).value(),
            Json::parse(R"([["tavro_list",[1,"two",{"three":3}]],["tavro_theme","dark"]])"));

  // Nothing reaches the disk before a save.
  EXPECT_FALSE(fs::exists(data_ / name));
  ASSERT_TRUE(store.save(name).ok());
  // Both sides are parsed, so the check does not depend on spacing or on the order of members in
  // the file.
  EXPECT_EQ(Json::parse(read_text(data_ / name)),
            Json::parse(R"({"tavro_theme":"dark","tavro_list":[1,"two",{"three":3}]})"));
  EXPECT_EQ(names_in(data_), std::vector<std::string>{name}); // no temporary file left behind

  // A second service on the same folder shares no memory with the first, so what it answers must
  // have come from the file.
  StoreService later(data_);
  ASSERT_TRUE(later.load(name).ok());
  EXPECT_EQ(later.get(name, "tavro_theme").value(), Json("dark"));
}

TEST_F(Store, ClearAndReload) {
  StoreService store(data_);
  ASSERT_TRUE(store.load("s.json").ok());
  ASSERT_TRUE(store.set("s.json", "saved", true).ok());
  ASSERT_TRUE(store.save("s.json").ok());
  ASSERT_TRUE(store.set("s.json", "unsaved", true).ok());
  // Reload replaces the values in memory with those on disk: "saved" was written before the
  // reload, "unsaved" was not, so only the first remains.
  ASSERT_TRUE(store.reload("s.json").ok());
  EXPECT_EQ(store.keys("s.json").value(), std::vector<std::string>{"saved"});
  ASSERT_TRUE(store.clear("s.json").ok());
  EXPECT_EQ(store.length("s.json").value(), 0u);
}

TEST_F(Store, NamesAreConfinedToPlainFileNames) {
  StoreService store(data_);
  // Covers the empty name, the two dot names, relative and absolute paths, a backslash and a zero
  // byte. The last one needs its explicit length of 3, since a plain literal would end at the zero
  // and become "a".
  const std::string names[] = {"",
                               ".",
                               "..",
                               "../escape.json",
                               "sub/inner.json",
                               "/tmp/abs.json",
                               "a\\b.json",
                               std::string("a\0b", 3)};
  for (const std::string &name : names) {
    const auto loaded = store.load(name);
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_NE(loaded.error().find("plain file name"), std::string::npos) << loaded.error();
    // The refused load must leave nothing behind that a later call could use, so set and save on
    // the same name have to fail too.
    EXPECT_FALSE(store.set(name, "k", 1).ok()) << name;
    EXPECT_FALSE(store.save(name).ok()) << name;
  }
  // Neither building the service nor a refused call creates the data folder.
  EXPECT_FALSE(fs::exists(data_));
  // This is where "../escape.json" would end up when joined to the data folder.
  EXPECT_FALSE(fs::exists(root_ / "data" / "escape.json"));
}

// The data folder also holds the program's own files; none of them opens as a store, so the page
// can neither move the instance lock aside nor write JSON over it.
TEST_F(Store, OnlyJsonFilesThatAreNotTheProgramsOwnAreStores) {
  // The list comes at the name rule from both sides: some entries contain .json but do not end
  // with it, such as settings.json.txt, while .json and .hidden.json end with it but start with a
  // dot.
  const std::string own[] = {"instance.lock",
                             "instance.sock",
                             "tavro.db",
                             "tavro.db-journal",
                             "tavro.db-wal",
                             "tavro.db-shm",
                             "tavro-settings.json.damaged",
                             ".tavro-0123456789abcdef0123456789abcdef.part",
                             ".json",
                             ".hidden.json",
                             "settings.json.txt"};
  for (const std::string &name : own)
    write_text(data_ / name, "not yours");
  // Folders are refused by their names as well, with the same message as the files.
  fs::create_directories(data_ / "books");
  fs::create_directories(data_ / "webdata");
  StoreService store(data_);
  std::vector<std::string> names(std::begin(own), std::end(own));
  names.push_back("books");
  names.push_back("webdata");
  for (const std::string &name : names) {
    const auto loaded = store.load(name);
    ASSERT_FALSE(loaded.ok()) << name;
    // These are plain file names, so the message differs from the one for names with path parts.
    // Checking it shows that the name was the reason, not the content.
    EXPECT_NE(loaded.error().find("store file name"), std::string::npos) << loaded.error();
    EXPECT_FALSE(store.set(name, "k", 1).ok()) << name;
    EXPECT_FALSE(store.save(name).ok()) << name;
    // The JSON form must refuse the same names as the typed methods, or it would be a way around
    // them.
    EXPECT_FALSE(store.apply("load", Json{{"path", name}}).ok()) << name;
    EXPECT_FALSE(store.apply("save", Json{{"path", name}}).ok()) << name;
  }
  for (const std::string &name : own)
    EXPECT_EQ(read_text(data_ / name), "not yours") << name;
  // "not yours" is not JSON, so a load that had opened the lock file would have treated it as
  // damaged and kept a copy under this name.
  EXPECT_FALSE(fs::exists(data_ / "instance.lock.damaged"));
  EXPECT_TRUE(fs::is_directory(data_ / "books"));

  // A store of the page's own naming still opens and saves.
  ASSERT_TRUE(store.load("tavro-extra.json").ok());
  ASSERT_TRUE(store.set("tavro-extra.json", "k", 1).ok());
  ASSERT_TRUE(store.save("tavro-extra.json").ok());
  EXPECT_EQ(Json::parse(read_text(data_ / "tavro-extra.json")), Json({{"k", 1}}));
}

TEST_F(Store, CallsOnAStoreThatIsNotLoadedFail) {
  StoreService store(data_);
  const auto got = store.get("never.json", "k");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "The store never.json is not loaded");
  // Neither set nor save loads a store on demand; a caller has to load it first, even when no file
  // exists yet.
  EXPECT_FALSE(store.set("never.json", "k", 1).ok());
  EXPECT_FALSE(store.save("never.json").ok());
  EXPECT_FALSE(fs::exists(data_ / "never.json"));
}

TEST_F(Store, ADamagedFileLoadsEmptyAndIsKeptWhenFirstReplaced) {
  // The first content breaks off inside a string and does not parse. The second parses, but a
  // store needs an object at the top.
  const struct {
    const char *label;
    const char *content;
  } cases[] = {{"not JSON", "{\"tavro_theme\": \"da"}, {"JSON but not an object", "[1, 2, 3]"}};
  for (const auto &c : cases) {
    // Each case starts from an empty folder, because a copy left by the case before would make the
    // service pick another name for the next one.
    fs::remove_all(data_);
    write_text(data_ / "tavro-settings.json", c.content);
    StoreService store(data_);
    ASSERT_TRUE(store.load("tavro-settings.json").ok()) << c.label;
    EXPECT_EQ(store.length("tavro-settings.json").value(), 0u) << c.label;
    ASSERT_TRUE(store.set("tavro-settings.json", "tavro_theme", "light").ok());
    // Loading and setting leave the damaged file as it is.
    EXPECT_EQ(read_text(data_ / "tavro-settings.json"), c.content) << c.label;

    ASSERT_TRUE(store.save("tavro-settings.json").ok()) << c.label;
    // The copy holds the old bytes unchanged, so the content can still be recovered by hand after
    // the new file has taken its place.
    EXPECT_EQ(read_text(data_ / "tavro-settings.json.damaged"), c.content) << c.label;
    EXPECT_EQ(Json::parse(read_text(data_ / "tavro-settings.json")),
              Json::parse(R"({"tavro_theme":"light"})"));
    // Only the first save keeps a copy: the file it replaces next time is its own.
    ASSERT_TRUE(store.save("tavro-settings.json").ok());
    EXPECT_EQ(names_in(data_),
              (std::vector<std::string>{"tavro-settings.json", "tavro-settings.json.damaged"}));
  }
}

// The user is told which copy holds a damaged store's old content, so it is kept as soon as the
// store is loaded, before anything could replace the file.
TEST_F(Store, ADamagedFileIsKeptAtLoadAndReportedOnce) {
  // The content is a std::string because the garbage case holds zero bytes, where a C string would
  // stop. Its length of 16 is 8 bytes, two zeros and the 6 letters of "binary". An empty file
  // counts as damaged, and so does 42, which is valid JSON but no object.
  const struct {
    const char *label;
    std::string content;
  } cases[] = {{"empty", ""},
               {"truncated", "{\"tavro_theme\": \"dark\", \"tavro_highli"},
               {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16)},
               {"a number", "42"}};
  for (const auto &c : cases) {
    fs::remove_all(data_);
    write_text(data_ / "tavro-settings.json", c.content);
    std::vector<std::pair<std::string, std::string>> reports;
    // The callback gets the store's name and the name of the kept copy. The empty second argument
    // stands where the queue test passes its worker function; this test makes direct calls only.
    StoreService store(data_, {}, [&](const std::string &name, const std::string &kept) {
      reports.emplace_back(name, kept);
    });
    ASSERT_TRUE(store.load("tavro-settings.json").ok()) << c.label;
    // The second load must neither report again nor make another copy, though the store has not
    // been saved in between.
    ASSERT_TRUE(store.load("tavro-settings.json").ok()) << c.label;
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, std::string>>{
                           {"tavro-settings.json", "tavro-settings.json.damaged"}}))
        << c.label;
    // Read before any set or save, so the copy must have been made by the load.
    EXPECT_EQ(read_text(data_ / "tavro-settings.json.damaged"), c.content) << c.label;
    ASSERT_TRUE(store.set("tavro-settings.json", "tavro_theme", "light").ok());
    ASSERT_TRUE(store.save("tavro-settings.json").ok());
    EXPECT_EQ(read_text(data_ / "tavro-settings.json.damaged"), c.content) << c.label;
    EXPECT_EQ(names_in(data_),
              (std::vector<std::string>{"tavro-settings.json", "tavro-settings.json.damaged"}))
        << c.label;
  }
  // A sound file and a missing one are not reported.
  fs::remove_all(data_);
  // An empty object is a sound store, unlike the empty file among the cases above.
  write_text(data_ / "good.json", "{}");
  int reported = 0;
  StoreService store(data_, {}, [&](const std::string &, const std::string &) { ++reported; });
  ASSERT_TRUE(store.load("good.json").ok());
  // A missing file still loads successfully, as a store without values, since that is how a new
  // store begins.
  ASSERT_TRUE(store.load("missing.json").ok());
  EXPECT_EQ(reported, 0);
}

TEST_F(Store, AnEarlierDamagedCopyIsNotOverwritten) {
  write_text(data_ / "s.json", "first damage");
  write_text(data_ / "s.json.damaged", "older damage");
  StoreService store(data_);
  ASSERT_TRUE(store.load("s.json").ok());
  // No value was set, yet the save succeeds and writes the store.
  ASSERT_TRUE(store.save("s.json").ok());
  EXPECT_EQ(read_text(data_ / "s.json.damaged"), "older damage");
  // With s.json.damaged already taken, the new copy gets the suffix -2, and both old contents
  // survive.
  EXPECT_EQ(read_text(data_ / "s.json.damaged-2"), "first damage");
}

TEST_F(Store, AFileThatCannotBeReadRefusesTheLoadAndIsLeftAlone) {
  // The name passes the name rule, so the load gets as far as reading and fails there. A failed
  // read says nothing about the content, so it is an error and not damage: nothing is moved aside
  // or replaced.
  fs::create_directories(data_ / "folder.json");
  StoreService store(data_);
  const auto loaded = store.load("folder.json");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(data_ / "folder.json"));
}

// A worker stand-in that runs every task on a new thread after a random pause, so that tasks started
// in one order would finish in another if the service did not order them itself.
class ShufflingWorkers {
public:
  ~ShufflingWorkers() {
    // The mutex guards both threads_ and random_. Each thread has to be joined, because destroying
    // a joinable std::thread ends the program.
    std::lock_guard lock(mutex_);
    for (auto &thread : threads_)
      thread.join();
  }
  void run(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // The pause is between 0 and 300 microseconds, enough for a later task to overtake an earlier
    // one.
    const int pause = std::uniform_int_distribution<int>(0, 300)(random_);
    threads_.emplace_back([task = std::move(task), pause] {
      std::this_thread::sleep_for(std::chrono::microseconds(pause));
      task();
    });
  }

private:
  std::mutex mutex_;
  // The fixed seed repeats the same sequence of pauses on each run, though the system's scheduling
  // still varies.
  std::mt19937 random_{12345};
  std::vector<std::thread> threads_;
};

TEST_F(Store, QueuedCallsApplyInIssueOrderOnAnyWorker) {
  ShufflingWorkers workers;
  StoreService store(data_, [&](std::function<void()> task) { workers.run(std::move(task)); });

  std::mutex answers_mutex;
  std::vector<int> answer_order;
  std::vector<std::future<Result<CommandValue>>> answers;
  const auto issue = [&](int index, const std::string &operation, Json args) {
    // The promise is held by a shared pointer so that the callback can be copied; a std::promise
    // itself can only be moved.
    auto promise = std::make_shared<std::promise<Result<CommandValue>>>();
    answers.push_back(promise->get_future());
    store.call(operation, std::move(args), [&, promise, index](Result<CommandValue> result) {
      {
        std::lock_guard lock(answers_mutex);
        // The index is recorded before the promise is fulfilled. Once all futures are ready the
        // list is therefore complete, and the test reads it below without the lock.
        answer_order.push_back(index);
      }
      promise->set_value(std::move(result));
    });
  };

  int index = 0;
  issue(index++, "load", {{"path", "tavro-settings.json"}});
  for (int i = 0; i < 200; ++i) {
    issue(index++, "set",
          {{"path", "tavro-settings.json"}, {"key", "tavro_counter"}, {"value", std::to_string(i)}});
    issue(index++, "save", {{"path", "tavro-settings.json"}});
    if (i % 50 == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let some drains finish between bursts
  }
  // Deleting a key that was never set must still answer with success.
  issue(index++, "delete", {{"path", "tavro-settings.json"}, {"key", "tavro_gone"}});
  issue(index++, "get", {{"path", "tavro-settings.json"}, {"key", "tavro_counter"}});

  for (auto &answer : answers) {
    // The time limit turns a lost answer into a failed test instead of one that hangs.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto result = answer.get();
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  }
  // One load, 200 pairs of set and save, a delete and a get make 403 calls, so the answers must
  // arrive as 0 to 402.
  std::vector<int> expected(static_cast<std::size_t>(index));
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(answer_order, expected);
  // The last set stores "199" and the save after it writes it. Any other number would mean that a
  // save ran before its set or an older write landed last.
  EXPECT_EQ(Json::parse(read_text(data_ / "tavro-settings.json")), Json::parse(R"({"tavro_counter":"199"})"));
}

TEST_F(Store, ThePageCallForm) {
  StoreService store(data_);
  const auto apply = [&](const std::string &operation, const Json &args) {
    auto result = store.apply(operation, args);
    EXPECT_TRUE(result.ok()) << operation << ": " << (result.ok() ? "" : result.error());
    // A failed call yields a marker that matches none of the expected values, so value() is not
    // called on an error and the comparison fails as well.
    return result.ok() ? result.value() : Json("<failed>");
  };
  // get_store tells whether a store is loaded: null before the load, its name afterwards. It does
  // not load the store itself.
  EXPECT_EQ(apply("get_store", {{"path", "c.json"}}), Json(nullptr));
  EXPECT_EQ(apply("load", {{"path", "c.json"}}), "c.json");
  EXPECT_EQ(apply("get_store", {{"path", "c.json"}}), "c.json");
  EXPECT_EQ(apply("set", {{"path", "c.json"}, {"key", "k"}, {"value", {{"nested", true}}}}), Json(nullptr));
  EXPECT_EQ(apply("get", {{"path", "c.json"}, {"key", "k"}}), Json::parse(R"({"nested":true})"));
  // JSON has no empty optional, so an absent key comes back as null in this form.
  EXPECT_EQ(apply("get", {{"path", "c.json"}, {"key", "absent"}}), Json(nullptr));
  EXPECT_EQ(apply("has", {{"path", "c.json"}, {"key", "k"}}), true);
  EXPECT_EQ(apply("keys", {{"path", "c.json"}}), Json::parse(R"(["k"])"));
  EXPECT_EQ(apply("length", {{"path", "c.json"}}), 1);
  EXPECT_EQ(apply("delete", {{"path", "c.json"}, {"key", "k"}}), true);
  EXPECT_EQ(apply("reset", {{"path", "c.json"}}), Json(nullptr));
  EXPECT_EQ(apply("save", {{"path", "c.json"}}), Json(nullptr));

  // The store is loaded at this point, so the missing key is what makes the call fail.
  EXPECT_FALSE(store.apply("get", {{"path", "c.json"}}).ok());         // no key
  EXPECT_FALSE(store.apply("set", {{"key", "k"}, {"value", 1}}).ok()); // no store name
  EXPECT_FALSE(store.apply("rename", {{"path", "c.json"}}).ok());      // no such operation
}

} // namespace
