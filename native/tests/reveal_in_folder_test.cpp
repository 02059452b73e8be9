// Showing a file in its folder through a file manager on a private session bus of the test's own:
// the file manager's ShowItems receives the file's URI; a path with no file is refused before any
// desktop call.
#include "lib/core/reveal_in_folder.hpp"

#include "scratch_folder.hpp"
#include <cstdlib>
#include <fstream>
#include <future>
#include <gio/gio.h>

#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavro {
namespace {

namespace fs = std::filesystem;

// The longest wait for the fake to report. It is a limit, not a delay: the wait ends as soon as
// the promise is set.
constexpr auto observable = std::chrono::seconds(30);

// The argument types here must agree with the "(as&s)" that on_call unpacks, since GDBus checks
// incoming calls against this description.
constexpr const char *file_manager_interface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A stand-in file manager: owns the freedesktop name on the bus and writes down what it is asked to
// show. It runs its own connection and main loop on a thread, as a separate program would.
class FakeFileManager {
public:
  // The thread starts in the body, when every member is already built, including those declared
  // after thread_ that serve() uses.
  explicit FakeFileManager(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { serve(); });
  }
  // Joining comes before the members go, as the thread still uses the mutex and the list. Call
  // wait_until_ready() first: its future is what makes loop_, written by the other thread, visible
  // here.
  ~FakeFileManager() {
    if (loop_)
      g_main_loop_quit(loop_);
    thread_.join();
  }

  // False means either that the time ran out or that the name was not obtained. The future's get()
  // may be used once, so call this once per object.
  bool wait_until_ready() {
    return ready_future_.wait_for(observable) == std::future_status::ready && ready_future_.get();
  }
  // Returns a copy made under the lock, because on_call appends from the serving thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

private:
  void serve() {
    GMainContext *context = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered, so this has to precede the registration below.
    g_main_context_push_thread_default(context);
    GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(file_manager_interface, nullptr);
    bool owned = false;
    if (bus && node) {
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // The object is in place before the name is requested, so whoever finds the name on the bus
      // also finds something to call.
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      GVariant *reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        owned = answer == 1; // the primary owner
        g_variant_unref(reply);
      }
    }
    // The loop is stored before the promise is set, so a test that has seen the answer can rely on
    // loop_ in the destructor.
    loop_ = g_main_loop_new(context, FALSE);
    ready_.set_value(owned);
    // Without the name the loop is skipped and the thread goes straight to its cleanup, which lets
    // the destructor's join return.
    if (owned)
      g_main_loop_run(loop_);
    if (node)
      g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection *, const char *, const char *, const char *, const char *method,
                      GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
    auto *self = static_cast<FakeFileManager *>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter *uris = nullptr;
      const char *startup = nullptr;
      // The iterator is allocated for us and freed below; "&s" only borrows text from the
      // parameters, so each URI is copied into shown_.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const char *uri = nullptr;
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri))
        self->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // The reply goes out after the URIs are stored and the lock is released, so a caller that
    // waits for it will find them in shown(). Null stands for an empty result.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::string address_;
  std::thread thread_;
  GMainLoop *loop_ = nullptr;
  std::promise<bool> ready_;
  std::future<bool> ready_future_ = ready_.get_future();
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

class RevealInFolder : public ::testing::Test {
protected:
  // Declared before root_, which is initialised from its path.
  test_files::ScratchFolder scratch_{"tavro-reveal"};
  const fs::path root_ = scratch_.path();
};

TEST_F(RevealInFolder, TheFileManagerIsAskedToShowTheFile) {
  // The space and the # need escaping in a URI, where a bare # would start a fragment; the last
  // check expects %20 and %23.
  const fs::path book = root_ / "A book #1.pdf";
  std::ofstream(book) << "%PDF-1.4";

  GTestDBus *bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus); // the process's session bus from here on
  {
    // The inner scope ends the manager, and with it its connection, while the bus is still
    // running.
    FakeFileManager manager(g_test_dbus_get_bus_address(bus));
    ASSERT_TRUE(manager.wait_until_ready()) << "the stand-in file manager did not get its name";

    const Result<void> shown = reveal_in_folder(book);
    EXPECT_TRUE(shown.ok()) << shown.error();
    EXPECT_EQ(manager.shown(), std::vector<std::string>{file_uri(book)});
  }
  g_test_dbus_stop(bus);
  g_object_unref(bus);
  // With a start position of 0, rfind can match only at the beginning, so 0 means the URI starts
  // with this text.
  EXPECT_EQ(file_uri(book).rfind("file:///tmp/tavro-reveal-", 0), 0u);
  EXPECT_NE(file_uri(book).find("A%20book%20%231.pdf"), std::string::npos);
}

TEST_F(RevealInFolder, APathWithNoFileIsRefusedWithoutAskingTheDesktop) {
  // One absolute path in an existing folder and one relative path; the message must repeat each as
  // it was given.
  for (const fs::path &path : {root_ / "gone.pdf", fs::path("relative.pdf")}) {
    const Result<void> shown = reveal_in_folder(path);
    ASSERT_FALSE(shown.ok()) << path;
    EXPECT_EQ(shown.error(), "There is no file to show at " + path.string());
  }
}

} // namespace
} // namespace tavro
