/*
 * Serves byte transfers between the page's extension and the host's blobs. Two kinds of user
 * message arrive on the GUI thread: one brings a memory file to be stored, the other asks for part
 * of a stored blob. The handler checks the message's shape, reads the current channel secret and
 * copies the arguments; a worker then does the byte work with the given and the current secret.
 * The result returns through post_to_gui, where the reply is sent.
 */
#include "page_bytes.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "gui_thread.hpp"
#include "lib/core/page_bytes_channel.hpp"
#include "lib/core/page_bytes_protocol.hpp"
#include "web_window.hpp"

#include <filesystem>
#include <gio/gunixfdlist.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

// The extension is built into "web-extensions" beside the executable.
std::filesystem::path extension_folder() {
  // An unreadable link gives an empty path, which install_page_bytes_extension treats as no
  // extension.
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path() / "web-extensions";
}

using SharedMessage = std::shared_ptr<WebKitUserMessage>;

// Takes a reference of its own, because the reply is normally sent after the signal handler has
// returned.
SharedMessage keep(WebKitUserMessage *message) {
  return SharedMessage(WEBKIT_USER_MESSAGE(g_object_ref(message)), g_object_unref);
}

void send_reply(const SharedMessage &message, bool ok, const std::string &text, UniqueFd file = {}) {
  GVariant *parameters = g_variant_new("(bs)", ok, text.c_str());
  WebKitUserMessage *reply = nullptr;
  if (file) {
    // The descriptor list takes over the number, so UniqueFd must let go of it first; otherwise
    // both would close it.
    const int descriptor = file.release();
    GUnixFDList *files = g_unix_fd_list_new_from_array(&descriptor, 1);
    reply = webkit_user_message_new_with_fd_list(page_bytes::reply_message, parameters, files);
    g_object_unref(files);
  } else {
    reply = webkit_user_message_new(page_bytes::reply_message, parameters);
  }
  webkit_user_message_send_reply(message.get(), reply);
}

// The message's one memory file, duplicated for us; -1 when it carries none.
int first_file(WebKitUserMessage *message) {
  GUnixFDList *files = webkit_user_message_get_fd_list(message);
  // A list with two files is treated like an absent one, and a failed duplication also gives -1.
  return files && g_unix_fd_list_get_length(files) == 1 ? g_unix_fd_list_get(files, 0, nullptr) : -1;
}

// FALSE leaves a message of another name to other handlers; TRUE claims it, even though the reply
// may follow later through `kept`.
gboolean on_user_message(WebKitWebView *view, WebKitUserMessage *message, gpointer data) {
  auto &window = *static_cast<WebWindow *>(data);
  const std::string_view name = webkit_user_message_get_name(message);
  const bool sending = name == page_bytes::send_message;
  if (!sending && name != page_bytes::receive_message)
    return FALSE;
  const SharedMessage kept = keep(message);
  GVariant *parameters = webkit_user_message_get_parameters(message);
  const char *shape = sending ? "(sts)" : "(sstt)";
  // g_variant_get needs a matching type, so the shape is checked before unpacking: (sts) is
  // secret, size and blob to append to; (sstt) is secret, blob id, offset and length.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(shape))) {
    send_reply(kept, false, "The byte transfer was malformed");
    return TRUE;
  }
  // The secret as it is now, on the GUI thread: a page load after this one has another.
  const std::string secret =
      window.showing_own_page() && view == window.view() ? window.channel_secret() : std::string();
  Application &app = window.app();
  if (sending) {
    const char *given = nullptr;
    guint64 size = 0;
    const char *append_to = nullptr;
    // The & forms borrow strings from the message's parameters, so the worker gets std::string
    // copies.
    g_variant_get(parameters, "(&st&s)", &given, &size, &append_to);
    auto file = std::make_shared<UniqueFd>(first_file(message));
    app.workers().submit([&app, kept, given = std::string(given), secret, file, size,
                          append_to = std::string(append_to)]() mutable {
      auto id = accept_page_bytes(app.blobs(), given, secret, file->get(), size, append_to);
      file->reset();
      // The message goes to the GUI thread with the answer: it is released there only.
      post_to_gui([kept = std::move(kept), ok = id.ok(), text = id ? id.value() : id.error()] { send_reply(kept, ok, text); });
    });
  } else {
    const char *given = nullptr;
    const char *id = nullptr;
    guint64 offset = 0, length = 0;
    g_variant_get(parameters, "(&s&stt)", &given, &id, &offset, &length);
    app.workers().submit([&app, kept, given = std::string(given), secret, id = std::string(id), offset,
                          length]() mutable {
      // post_to_gui takes a std::function, which must be copyable, so the descriptor travels in a
      // shared_ptr; a failure travels as an invalid descriptor with the error text.
      auto file = hand_out_page_bytes(app.blobs(), given, secret, id, offset, length);
      auto shared = std::make_shared<UniqueFd>(file ? std::move(file).value() : UniqueFd());
      post_to_gui([kept = std::move(kept), shared, error = file ? std::string() : file.error()] {
        if (shared->valid())
          send_reply(kept, true, "", std::move(*shared));
        else
          send_reply(kept, false, error);
      });
    });
  }
  return TRUE;
}

} // namespace

void install_page_bytes_extension(WebKitWebContext *context) {
  const std::filesystem::path folder = extension_folder();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error))
    return;
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(own_origin().c_str()));
}

void connect_page_bytes(WebWindow &window) {
  g_signal_connect(window.view(), "user-message-received", G_CALLBACK(on_user_message), &window);
}

} // namespace tavro
