/*
 * Checks check_grant, which decides from a service, an operation and its JSON arguments whether a
 * page's call may go ahead. The tables keep two kinds of refusal apart: an operation that is not
 * granted at all answers with the text of denied_text, while a granted one whose url or path is
 * out of bounds answers with a different text that speaks of the allowed scope. The last test puts
 * addresses straight to is_fetchable_url and is_openable_url.
 */
#include "lib/core/grants.hpp"

#include <gtest/gtest.h>

namespace {

using tavro::Json;

struct Call {
  const char *service;
  const char *operation;
  Json args;
};

TEST(Grants, AdmitWhatThePageReliesOn) {
  const Call calls[] = {
      {"dialog", "open", {{"multiple", false}}},
      {"dialog", "message", {{"message", "hello"}}},
      {"fs", "read_file", {{"path", "/home/reader/Books/novel.epub"}}},
      {"fs", "exists", {{"path", "/"}}},
      {"sql", "load", {{"db", "sqlite:tavro.db"}}},
      {"sql", "execute", Json::object()},
      {"sql", "select", Json::object()},
      {"store", "load", {{"path", "tavro-settings.json"}}},
      {"store", "set", Json::object()},
      {"store", "save", Json::object()},
      {"store", "entries", Json::object()},
      {"http", "fetch", {{"url", "https://gutendex.com/books?search=austen"}}},
      {"http", "fetch", {{"url", "http://export.arxiv.org/api/query"}}},
      {"http", "fetch", {{"url", "HTTPS://API.OPENALEX.ORG/works"}}},
      {"http", "fetch_send", {{"url", "https://gutendex.com/books?search=austen"}, {"rid", 4}}},
      {"http", "fetch_read_body", {{"rid", 4}}},
      {"opener", "open_url", {{"url", "https://x.com/intent/tweet?text=hi"}}},
      {"opener", "open_url", {{"url", "mailto:reader@example.org"}}},
      {"opener", "open_url", {{"url", "tel:+441234567"}}},
      {"event", "listen", {{"event", "oauth-code"}}},
      {"event", "unlisten", Json::object()},
      {"window", "toggle_maximize", Json::object()},
      {"window", "is_maximized", Json::object()},
      {"path", "join", Json::object()},
  };
  for (const Call &call : calls) {
    const auto granted = tavro::check_grant(call.service, call.operation, call.args);
    EXPECT_TRUE(granted.ok()) << call.service << "|" << call.operation << ": "
                              << (granted.ok() ? "" : granted.error());
  }
}

TEST(Grants, RefuseWhatIsNotGrantedWithTheAclText) {
  // A grant belongs to the pair of names: dialog|open is admitted in the test above, fs|open is
  // refused here. SQL|load and sql|Load differ from granted pairs in case alone, so names are
  // compared exactly, unlike URL schemes. Even two empty names get the standard wording, "Command
  // | not allowed by ACL".
  const Call calls[] = {
      {"fs", "write_file", {{"path", "/tmp/x"}}},
      {"fs", "write_text_file", {{"path", "/tmp/x"}}},
      {"fs", "remove", {{"path", "/tmp/x"}}},
      {"fs", "rename", Json::object()},
      {"fs", "copy_file", Json::object()},
      {"fs", "truncate", Json::object()},
      {"fs", "watch", Json::object()},
      {"fs", "open", Json::object()},
      {"fs", "stat", {{"path", "/tmp"}}},
      {"dialog", "confirm", {{"message", "sure?"}}},
      {"dialog", "ask", Json::object()},
      {"opener", "open_path", {{"path", "/etc/passwd"}}},
      {"log", "log", Json::object()},
      {"window", "set_size", Json::object()},
      {"window", "close", Json::object()},
      {"window", "hide", Json::object()},
      {"webview", "create_webview", Json::object()},
      {"app", "app_hide", Json::object()},
      {"SQL", "load", Json::object()},
      {"sql", "Load", Json::object()},
      {"shell", "execute", Json::object()},
      {"", "", Json::object()},
  };
  for (const Call &call : calls) {
    const auto granted = tavro::check_grant(call.service, call.operation, call.args);
    // An ASSERT, so that the test ends before error() is read from a call that was granted.
    ASSERT_FALSE(granted.ok()) << call.service << "|" << call.operation;
    EXPECT_EQ(granted.error(),
              std::string("Command ") + call.service + "|" + call.operation + " not allowed by ACL");
    EXPECT_EQ(granted.error(), tavro::denied_text(call.service, call.operation));
  }
}

TEST(Grants, BoundGrantedOperationsByTheirScopes) {
  const Call calls[] = {
      {"http", "fetch", {{"url", "file:///etc/passwd"}}},
      {"http", "fetch", {{"url", "ftp://example.org/book.txt"}}},
      {"http", "fetch", {{"url", "tavro://app/index.html"}}},
      {"http", "fetch", {{"url", "javascript:alert(1)"}}},
      {"http", "fetch_send", {{"url", "file:///etc/passwd"}, {"rid", 4}}},
      {"http", "fetch", {{"url", "https:example.org"}}},
      {"http", "fetch", {{"url", "http://"}}},
      {"http", "fetch", {{"url", "https://example.org/\nHost: other"}}},
      {"http", "fetch", {{"url", 7}}},
      {"http", "fetch", Json::object()},
      {"opener", "open_url", {{"url", "file:///home/reader/book.pdf"}}},
      {"opener", "open_url", {{"url", "/usr/bin/xterm"}}},
      {"opener", "open_url", {{"url", "data:text/html,<script>1</script>"}}},
      {"opener", "open_url", {{"url", "smb://server/share"}}},
      {"opener", "open_url", {{"url", "mailto:"}}},
      {"opener", "open_url", Json::object()},
      {"fs", "read_file", {{"path", "relative/book.pdf"}}},
      {"fs", "read_file", {{"path", ""}}},
      {"fs", "read_file", {{"path", 3}}},
      {"fs", "read_file", Json::object()},
      {"fs", "read_dir", {{"path", "~/Books"}}},
  };
  for (const Call &call : calls) {
    const auto granted = tavro::check_grant(call.service, call.operation, call.args);
    ASSERT_FALSE(granted.ok()) << call.service << "|" << call.operation << " " << call.args.dump();
    // A scope refusal is the service's own text, not the ACL text.
    EXPECT_EQ(granted.error().find("not allowed by ACL"), std::string::npos) << granted.error();
    EXPECT_NE(granted.error().find("outside the allowed scope"), std::string::npos) << granted.error();
  }
}

// Opening is the wider of the two in these rows: the web addresses pass both checks, while mailto
// and tel may be opened but not fetched.
TEST(Grants, UrlClassifiers) {
  const struct {
    const char *url;
    bool fetchable;
    bool openable;
  } cases[] = {
      {"https://example.org", true, true},
      {"Http://Example.org/path?q=1", true, true},
      {"mailto:someone@example.org", false, true},
      {"tel:+123", false, true},
      {"file:///etc/hosts", false, false},
      {"about:blank", false, false},
      {"", false, false},
      {"://missing-scheme", false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tavro::is_fetchable_url(c.url), c.fetchable) << c.url;
    EXPECT_EQ(tavro::is_openable_url(c.url), c.openable) << c.url;
  }
}

} // namespace
