// Every bridge service answers a call with badly typed options with an error: none of them throws,
// since the calls arrive in the toolkit's callbacks, where a throw ends the program.
#include "lib/core/service_requests.hpp"
#include "lib/core/sql_service.hpp"
#include "lib/core/store_service.hpp"

#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using tavro::Json;

// One call as the page might send it. The service name picks the branch of answer() that runs it;
// both names point to string literals, so copies of a call stay valid.
struct BadCall {
  const char *service;
  const char *operation;
  Json args;
};

// Wrong types for every option the services read, null where a value is required, and arguments
// that are not an object at all.
std::vector<BadCall> bad_calls() {
  // Each of these is valid JSON, so only a check for an object can tell them from real arguments.
  const Json not_objects[] = {Json(nullptr), Json(7), Json("open"), Json::array({1, 2})};
  // Not every entry has a wrong type. Some have the right type and a value out of range, such as
  // the byte 999, the timeout -5 or the buttons "yes-no"; others, such as dialog.ask, http.post
  // and secret.list, are well typed and must fail for their operation. A new option or operation
  // needs its bad forms added here, as the test sees nothing else.
  std::vector<BadCall> calls = {
      {"dialog", "open", {{"multiple", "yes"}}},
      {"dialog", "open", {{"multiple", 1}}},
      {"dialog", "open", {{"directory", Json::object()}}},
      {"dialog", "open", {{"title", 5}}},
      {"dialog", "open", {{"defaultPath", false}}},
      {"dialog", "open", {{"filters", "Books"}}},
      {"dialog", "open", {{"filters", Json::array({"pdf"})}}},
      {"dialog", "open", {{"filters", Json::array({{{"name", 3}}})}}},
      {"dialog", "open", {{"filters", Json::array({{{"name", "Books"}, {"extensions", "pdf"}}})}}},
      {"dialog", "open", {{"filters", Json::array({{{"name", "Books"}, {"extensions", {"pdf", nullptr}}}})}}},
      {"dialog", "save", {{"defaultPath", Json::array()}}},
      {"dialog", "save", {{"title", true}}},
      {"dialog", "message", {{"message", Json::array()}}},
      {"dialog", "message", {{"message", "Go?"}, {"buttons", 2}}},
      {"dialog", "message", {{"message", "Go?"}, {"buttons", "yes-no"}}},
      {"dialog", "message", {{"message", "Go?"}, {"title", Json::object()}}},
      {"dialog", "ask", {{"message", "Go?"}}},
      {"fs", "read_file", {{"path", nullptr}}},
      {"fs", "read_file", {{"path", 42}}},
      {"fs", "read_text_file", {{"path", Json::array({"/etc/passwd"})}}},
      {"fs", "exists", {{"path", true}}},
      {"fs", "read_dir", {{"path", Json::object()}}},
      {"fs", "mkdir", {{"path", ""}}},
      {"fs", "write_file", {{"path", "/tmp/x"}}},
      {"sql", "load", {{"db", nullptr}}},
      {"sql", "load", {{"db", 1}}},
      {"sql", "execute", {{"db", "sqlite:t.db"}, {"query", nullptr}}},
      {"sql", "execute", {{"db", "sqlite:t.db"}, {"query", "SELECT ?"}, {"values", "one"}}},
      {"sql", "select", {{"db", "sqlite:t.db"}, {"query", 5}}},
      {"sql", "select", {{"db", "sqlite:t.db"}, {"query", "SELECT ?"}, {"values", Json::object()}}},
      {"sql", "close", {{"db", Json::array()}}},
      {"store", "load", {{"path", nullptr}}},
      {"store", "get", {{"path", "s.json"}, {"key", 1}}},
      {"store", "set", {{"path", 2}, {"key", "k"}, {"value", 1}}},
      {"store", "delete", {{"path", "s.json"}, {"key", nullptr}}},
      {"store", "entries", {{"path", Json::object()}}},
      {"http", "fetch", {{"url", nullptr}}},
      {"http", "fetch", {{"url", 80}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"method", 1}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"headers", "accept: *"}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"headers", Json::array({Json::array({"a", 1})})}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"body", Json::object()}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"body", Json::array({1, 999})}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"timeoutMs", "soon"}}},
      {"http", "fetch", {{"url", "https://example.org/"}, {"timeoutMs", -5}}},
      {"http", "post", {{"url", "https://example.org/"}}},
      {"opener", "open_url", {{"url", nullptr}}},
      {"opener", "open_url", {{"url", Json::array({"https://example.org/"})}}},
      {"opener", "open_path", {{"url", "/etc"}}},
      {"secret", "get", {{"name", nullptr}}},
      {"secret", "get", {{"name", 3}}},
      {"secret", "set", {{"name", "token"}, {"value", nullptr}}},
      {"secret", "set", {{"name", "token"}, {"value", 12}}},
      {"secret", "delete", {{"name", Json::object()}}},
      {"secret", "list", {{"name", "token"}}},
  };
  // Gives 28 calls, seven services by four values. "load" is not an operation of every service, so
  // some of these may be refused for the name alone.
  for (const char *service : {"dialog", "fs", "sql", "store", "http", "opener", "secret"})
    for (const Json &args : not_objects)
      calls.push_back({service, std::string(service) == "dialog" ? "open" : "load", args});
  // For that reason these 20 calls repeat the four values with operations the services do have,
  // where the arguments themselves must be checked.
  for (const Json &args : not_objects) {
    calls.push_back({"fs", "read_file", args});
    calls.push_back({"http", "fetch", args});
    calls.push_back({"opener", "open_url", args});
    calls.push_back({"secret", "get", args});
    calls.push_back({"dialog", "message", args}); // dialogs need no option: see below
  }
  return calls;
}

// Gives each test a folder of its own and one way to call any service, so that a single loop can
// hold them all to the same rule.
class ServiceRequests : public ::testing::Test {
protected:
  tavro::test_files::ScratchFolder scratch_{"tavro-requests"};
  // Copied from scratch_, which must therefore stay declared above it.
  const fs::path root_ = scratch_.path();

  // The service's answer, or nothing when the service has no such call path here.
  tavro::Result<std::string> answer(const BadCall &call) {
    const std::string operation = call.operation;
    // The services return results of different types; this keeps only success or the error text.
    // The value is dropped, since the tests ask only whether a call was refused.
    const auto outcome = [](bool ok, const std::string &error) -> tavro::Result<std::string> {
      if (ok)
        return std::string("answered");
      return tavro::fail(error);
    };
    const std::string service = call.service;
    // Dialog, http and opener calls go no further than the reading of their options, so the test
    // needs neither a window nor a network.
    if (service == "dialog") {
      auto request = tavro::read_dialog_request(operation, call.args);
      return outcome(request.ok(), request.ok() ? "" : request.error());
    }
    if (service == "fs") {
      // The scope and the reads are new for each call, so no earlier call can affect the outcome.
      tavro::FileScope scope({root_});
      tavro::FileReads reads;
      auto result = tavro::run_file_operation(scope, reads, operation, call.args);
      return outcome(result.ok(), result.ok() ? "" : result.error());
    }
    if (service == "sql") {
      tavro::SqlService sql(root_, {{"sqlite:t.db", {}}});
      // A query needs an open database. Without this load the call could fail because nothing is
      // open, and the bad query or values would go untested.
      if (call.args.is_object() && call.args.contains("query")) {
        auto loaded = sql.answer("load", {{"db", "sqlite:t.db"}});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in functions that return void.
        EXPECT_TRUE(loaded.ok());
      }
      auto result = sql.answer(operation, call.args);
      return outcome(result.ok(), result.ok() ? "" : result.error());
    }
    if (service == "store") {
      // The store is loaded first for the same reason: store.get with the key 1 should fail for
      // its key, not for a store that is not open.
      tavro::StoreService store(root_);
      (void)store.load("s.json");
      auto result = store.apply(operation, call.args);
      return outcome(result.ok(), result.ok() ? "" : result.error());
    }
    if (service == "http") {
      tavro::CommandHost host;
      // The 60 seconds are the timeout used when the call names none, and 1024 becomes the
      // request's limit on the body; the test of null options below checks both.
      auto request = tavro::read_http_request(operation, call.args, host, std::chrono::seconds(60),
                                              std::chrono::minutes(10), 1024);
      return outcome(request.ok(), request.ok() ? "" : request.error());
    }
    if (service == "opener") {
      auto url = tavro::read_opener_url(operation, call.args);
      return outcome(url.ok(), url.ok() ? "" : url.error());
    }
    // What is left is "secret", the only other service in the table. A service added there needs a
    // branch above, or its calls would end up here.
    auto result = tavro::run_secret_operation(operation, call.args);
    return outcome(result.ok(), result.ok() ? "" : result.error());
  }
};

TEST_F(ServiceRequests, BadOptionValuesAreAnsweredWithAnErrorByEveryService) {
  for (const BadCall &call : bad_calls()) {
    const std::string label = std::string(call.service) + "." + call.operation + " " + call.args.dump();
    // A result needs a value from the start, and a failed one cannot be mistaken for an answer if
    // the call below never assigns it.
    tavro::Result<std::string> result = tavro::fail("not run");
    // A throw ends the test at once, with the label naming the call; the checks below only record
    // a failure, so one run lists every call wrongly accepted.
    ASSERT_NO_THROW(result = answer(call)) << label;
    // A dialog has only optional options, so arguments that are no object show a plain one.
    if (std::string(call.service) == "dialog" && !call.args.is_object()) {
      // This covers eight calls: four values each for dialog.open and dialog.message.
      EXPECT_TRUE(result.ok()) << label;
      continue;
    }
    EXPECT_FALSE(result.ok()) << label;
    // The error is read only from a failed result, because the check above does not stop the loop
    // when a call was accepted.
    if (!result.ok()) {
      EXPECT_FALSE(result.error().empty()) << label;
    }
  }
}

TEST_F(ServiceRequests, ABadOptionIsNamedInTheAnswer) {
  struct Case {
    const char *operation;
    Json args;
    const char *answer;
  };
  // The texts are compared whole, so a change of wording in the service has to be made here too.
  // The message case gives no message text, yet the answer must be about its buttons.
  const Case cases[] = {
      {"open", {{"multiple", "yes"}}, "The option multiple of dialog.open must be true or false"},
      {"open", {{"filters", 3}}, "The option filters of dialog.open must be a list"},
      {"message",
       {{"buttons", "maybe"}},
       "The option buttons of dialog.message must be \"ok\" or \"ok-cancel\""},
      {"save", {{"title", 1}}, "The option title of dialog.save must be text"},
  };
  for (const Case &c : cases) {
    auto request = tavro::read_dialog_request(c.operation, c.args);
    // Stops here if the options were accepted, since there would be no error to compare.
    ASSERT_FALSE(request.ok()) << c.answer;
    EXPECT_EQ(request.error(), c.answer);
  }
}

// Null is JSON's "nothing": an optional option given as null takes its default, as if absent.
TEST_F(ServiceRequests, NullOptionalOptionsTakeTheirDefaults) {
  // All four options are null at once, so one that refused null would fail the whole request.
  auto open = tavro::read_dialog_request(
      "open", {{"multiple", nullptr}, {"directory", nullptr}, {"title", nullptr}, {"filters", nullptr}});
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_FALSE(open.value().multiple);
  EXPECT_FALSE(open.value().directory);
  EXPECT_TRUE(open.value().filters.empty());

  // Real values beside a null, to show that defaults are taken option by option: the second filter
  // has no name and null extensions, and is still kept under the name "Files".
  auto picked = tavro::read_dialog_request(
      "open", {{"multiple", true},
               {"filters", Json::array({{{"name", "Books"}, {"extensions", {"pdf", "epub"}}},
                                        {{"extensions", nullptr}}})}});
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_TRUE(picked.value().multiple);
  ASSERT_EQ(picked.value().filters.size(), 2u);
  EXPECT_EQ(picked.value().filters[0].name, "Books");
  EXPECT_EQ(picked.value().filters[0].extensions, (std::vector<std::string>{"pdf", "epub"}));
  EXPECT_EQ(picked.value().filters[1].name, "Files");

  // A save dialog never picks several files or a folder, whatever it is asked.
  auto save = tavro::read_dialog_request("save", {{"multiple", true}, {"directory", true}});
  // The two flags are well typed, so they are ignored rather than refused.
  ASSERT_TRUE(save.ok());
  EXPECT_FALSE(save.value().multiple);
  EXPECT_FALSE(save.value().directory);

  tavro::CommandHost host;
  // The method is absent and the timeout null, and both take defaults: GET and the 60 seconds
  // passed in.
  auto request = tavro::read_http_request("fetch", {{"url", "https://example.org/"}, {"timeoutMs", nullptr}},
                                          host, std::chrono::seconds(60), std::chrono::minutes(10), 1024);
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request.value().max_body_bytes, 1024u);
  EXPECT_EQ(request.value().method, "GET");
  EXPECT_EQ(request.value().timeout, std::chrono::seconds(60));
}

} // namespace

// Only "own" is in the scope. Even exists is refused for a path outside it, rather than answered
// with true or false, so the page does not learn whether the file is there.
TEST_F(ServiceRequests, FileRefusalsSayTheFileWasNotChosenNotThatAGrantIsMissing) {
  tavro::FileScope scope({root_ / "own"});
  tavro::FileReads reads;
  for (const std::string operation : {"read_file", "read_text_file", "exists", "read_dir"}) {
    auto refused = tavro::run_file_operation(scope, reads, operation, {{"path", "/etc/hostname"}});
    ASSERT_FALSE(refused.ok()) << operation;
    EXPECT_EQ(refused.error(), tavro::not_chosen_file_text) << operation;
  }
  // "elsewhere" lies beside "own" in the same scratch folder, so being near an allowed folder is
  // not enough. Making a folder has its own refusal text, different from the one for reading.
  auto folder = tavro::run_file_operation(scope, reads, "mkdir", {{"path", (root_ / "elsewhere").string()}});
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), tavro::outside_own_folders_text);
}
