// Runs inside the web engine's page process. For the application's own page only (the main frame
// showing the application's origin), it defines two functions that move byte buffers to and from
// the host as anonymous memory files passed over the engine's IPC: the page's typed array is read in
// place, and a buffer from the host is read straight into a new typed array.
// WebKit's network path moves about 35 MB/s; this path moves what memory does.
#include "lib/core/page_bytes_protocol.hpp"

#include <cerrno>
#include <cstring>
#include <gio/gunixfdlist.h>
#include <memory>
#include <string>
#include <sys/mman.h> // memfd_create
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

namespace {

WebKitWebExtension *the_extension = nullptr;
std::string own_origin; // "tavro://app/", given by the host

// A JavaScript callback pair kept until the host answers.
struct Settlement {
  JSCValue *resolve;
  JSCValue *reject;
  Settlement(JSCValue *ok, JSCValue *failed)
      : resolve(JSC_VALUE(g_object_ref(ok))), reject(JSC_VALUE(g_object_ref(failed))) {}
  ~Settlement() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
  void fail(const char *text) const {
    JSCValue *result = jsc_value_function_call(reject, G_TYPE_STRING, text, G_TYPE_NONE);
    if (result)
      g_object_unref(result);
  }
  void succeed(JSCValue *value) const {
    JSCValue *result = jsc_value_function_call(resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (result)
      g_object_unref(result);
  }
};

bool is_callable(JSCValue *value) {
  return value && jsc_value_is_function(value);
}

WebKitWebPage *page_of(gpointer page_id) {
  return the_extension ? webkit_web_extension_get_page(the_extension, GPOINTER_TO_SIZE(page_id)) : nullptr;
}

// The reply's "(bs)" parameters; false and a text when the message itself failed.
bool read_reply(WebKitWebPage *page, GAsyncResult *result, WebKitUserMessage **reply, std::string &text) {
  GError *error = nullptr;
  *reply = webkit_web_page_send_message_to_view_finish(page, result, &error);
  if (!*reply) {
    text = error ? error->message : "The host gave no answer";
    if (error)
      g_error_free(error);
    return false;
  }
  GVariant *parameters = webkit_user_message_get_parameters(*reply);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
    text = "The host gave no answer";
    return false;
  }
  gboolean ok = FALSE;
  const char *detail = nullptr;
  g_variant_get(parameters, "(b&s)", &ok, &detail);
  text = detail ? detail : "";
  return ok;
}

int new_memory_file(const void *data, std::size_t size) {
  const int file = memfd_create("tavro-bytes", MFD_CLOEXEC);
  if (file < 0)
    return -1;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t step = write(file, static_cast<const char *>(data) + written, size - written);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0) {
      close(file);
      return -1;
    }
    written += static_cast<std::size_t>(step);
  }
  return file;
}

// send(secret, bytes, appendTo, resolve, reject): resolve(id of the parked buffer) or reject(text).
// `appendTo` is "" for a new buffer, else the id of the buffer the bytes continue.
void send_bytes(JSCValue *secret, JSCValue *bytes, JSCValue *append_to, JSCValue *resolve, JSCValue *reject,
                gpointer page_id) {
  if (!is_callable(resolve) || !is_callable(reject))
    return;
  auto *settlement = new Settlement(resolve, reject);
  WebKitWebPage *page = page_of(page_id);
  const void *data = nullptr;
  gsize size = 0;
  if (jsc_value_is_typed_array(bytes)) {
    data = jsc_value_typed_array_get_data(bytes, nullptr);
    size = jsc_value_typed_array_get_size(bytes);
  } else if (jsc_value_is_array_buffer(bytes)) {
    data = jsc_value_array_buffer_get_data(bytes, &size);
  } else {
    settlement->fail("The bytes to send are not a byte buffer");
    delete settlement;
    return;
  }
  const int file = page ? new_memory_file(data, size) : -1;
  if (file < 0) {
    settlement->fail(page ? std::strerror(errno) : "The page is gone");
    delete settlement;
    return;
  }
  char *secret_text = jsc_value_to_string(secret);
  char *append_text = jsc_value_is_string(append_to) ? jsc_value_to_string(append_to) : nullptr;
  GUnixFDList *files = g_unix_fd_list_new_from_array(&file, 1); // takes the descriptor
  WebKitUserMessage *message = webkit_user_message_new_with_fd_list(
      tavro::page_bytes::send_message,
      g_variant_new("(sts)", secret_text ? secret_text : "", guint64(size), append_text ? append_text : ""), files);
  g_free(secret_text);
  g_free(append_text);
  g_object_unref(files);
  webkit_web_page_send_message_to_view(
      page, message, nullptr,
      [](GObject *source, GAsyncResult *result, gpointer data) {
        auto *settlement = static_cast<Settlement *>(data);
        WebKitUserMessage *reply = nullptr;
        std::string text;
        if (read_reply(WEBKIT_WEB_PAGE(source), result, &reply, text)) {
          JSCValue *id = jsc_value_new_string(jsc_value_get_context(settlement->resolve), text.c_str());
          settlement->succeed(id);
          g_object_unref(id);
        } else {
          settlement->fail(text.c_str());
        }
        if (reply)
          g_object_unref(reply);
        delete settlement;
      },
      settlement);
}

struct Reception {
  Settlement settlement;
  JSCValue *target; // the Uint8Array the bytes are read into
  std::size_t offset; // where the slice starts in the host's buffer
  Reception(JSCValue *ok, JSCValue *failed, JSCValue *into, std::size_t at)
      : settlement(ok, failed), target(JSC_VALUE(g_object_ref(into))), offset(at) {}
  ~Reception() { g_object_unref(target); }
};

// Reads the whole memory file into `target`; the count read, or -1 when it does not fit.
gssize read_into(JSCValue *target, int file) {
  struct stat status;
  if (fstat(file, &status) != 0 || !jsc_value_is_typed_array(target) ||
      jsc_value_typed_array_get_type(target) != JSC_TYPED_ARRAY_UINT8)
    return -1;
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size > jsc_value_typed_array_get_size(target))
    return -1;
  auto *start = static_cast<char *>(jsc_value_typed_array_get_data(target, nullptr));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t step = pread(file, start + done, size - done, static_cast<off_t>(done));
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0)
      return -1;
    done += static_cast<std::size_t>(step);
  }
  return static_cast<gssize>(done);
}

// receive(secret, id, target, offset, resolve, reject): the slice of the host's parked buffer `id`
// that starts at `offset` and is as long as `target` (at most) is read into `target`; resolve(count
// read) or reject(text).
void receive_bytes(JSCValue *secret, JSCValue *id, JSCValue *target, JSCValue *offset, JSCValue *resolve,
                   JSCValue *reject, gpointer page_id) {
  if (!is_callable(resolve) || !is_callable(reject))
    return;
  const double at = jsc_value_is_number(offset) ? jsc_value_to_double(offset) : -1;
  const bool fits = jsc_value_is_typed_array(target) && at >= 0;
  WebKitWebPage *page = page_of(page_id);
  if (!page || !fits) {
    Settlement(resolve, reject).fail(page ? "The bytes have no place to go" : "The page is gone");
    return;
  }
  auto *reception = new Reception(resolve, reject, target, static_cast<std::size_t>(at));
  char *secret_text = jsc_value_to_string(secret);
  char *id_text = jsc_value_to_string(id);
  const guint64 length = jsc_value_typed_array_get_size(target);
  WebKitUserMessage *message = webkit_user_message_new(
      tavro::page_bytes::receive_message, g_variant_new("(sstt)", secret_text ? secret_text : "",
                                                        id_text ? id_text : "", guint64(reception->offset), length));
  g_free(secret_text);
  g_free(id_text);
  webkit_web_page_send_message_to_view(
      page, message, nullptr,
      [](GObject *source, GAsyncResult *result, gpointer data) {
        std::unique_ptr<Reception> reception(static_cast<Reception *>(data));
        WebKitUserMessage *reply = nullptr;
        std::string text;
        GUnixFDList *files = nullptr;
        if (!read_reply(WEBKIT_WEB_PAGE(source), result, &reply, text)) {
          reception->settlement.fail(text.c_str());
        } else if (!(files = webkit_user_message_get_fd_list(reply)) || g_unix_fd_list_get_length(files) != 1) {
          reception->settlement.fail("The host sent no bytes");
        } else {
          const int file = g_unix_fd_list_get(files, 0, nullptr);
          const gssize count = file >= 0 ? read_into(reception->target, file) : -1;
          if (file >= 0)
            close(file);
          if (count >= 0) {
            JSCValue *number = jsc_value_new_number(jsc_value_get_context(reception->target), double(count));
            reception->settlement.succeed(number);
            g_object_unref(number);
          } else {
            reception->settlement.fail("The host's bytes could not be read");
          }
        }
        if (reply)
          g_object_unref(reply);
      },
      reception);
}

JSCValue *new_function(JSCContext *context, const char *name, GCallback callback, guint64 page_id, guint count) {
  GType types[6] = {JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE};
  return jsc_value_new_functionv(context, name, callback, GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE, count,
                                 types);
}

void on_window_object_cleared(WebKitScriptWorld *world, WebKitWebPage *page, WebKitFrame *frame, gpointer) {
  const char *uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !g_str_has_prefix(uri, own_origin.c_str()))
    return;
  JSCContext *context = webkit_frame_get_js_context_for_script_world(frame, world);
  const guint64 page_id = webkit_web_page_get_id(page);
  JSCValue *functions = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue *send = new_function(context, "send", G_CALLBACK(send_bytes), page_id, 5);
  JSCValue *receive = new_function(context, "receive", G_CALLBACK(receive_bytes), page_id, 6);
  jsc_value_object_set_property(functions, "send", send);
  jsc_value_object_set_property(functions, "receive", receive);
  jsc_context_set_value(context, tavro::page_bytes::global_name, functions);
  g_object_unref(send);
  g_object_unref(receive);
  g_object_unref(functions);
  g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension *extension,
                                                                                const GVariant *data) {
  the_extension = extension;
  if (data && g_variant_is_of_type(const_cast<GVariant *>(data), G_VARIANT_TYPE_STRING))
    own_origin = g_variant_get_string(const_cast<GVariant *>(data), nullptr);
  if (own_origin.empty())
    return; // without the origin nothing is offered
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
