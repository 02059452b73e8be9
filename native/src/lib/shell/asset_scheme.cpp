/*
 * Answers the requests made on the application's scheme: paths under the call prefix go to the
 * blob transfers, the rest to the asset table. A blob request must first carry the channel secret;
 * a POST then streams its body into memory and stores it, replying with the buffer's id as JSON,
 * and a GET returns a slice of a stored buffer. Uploads finish asynchronously, so their request
 * and sink are held in a state object until the completion callback answers.
 */
#include "asset_scheme.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/assets.hpp"
#include "lib/core/identity.hpp"
#include "lib/core/shared_bytes.hpp"
#include "scheme_response.hpp"
#include "web_window.hpp"

#include <cstdlib>
#include <cstring>
#include <libsoup/soup.h>
#include <string_view>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

constexpr std::string_view ipc_prefix = "/__ipc/";
constexpr std::string_view blob_path = "/__ipc/blob";
constexpr const char *secret_header = "X-Tavro-Secret";

using Headers = std::vector<std::pair<std::string, std::string>>;
const Headers no_store = {{"Cache-Control", "no-store"}};

void refuse(WebKitURISchemeRequest *request, int status) {
  finish_scheme_request(request, status, "text/plain", {}, no_store);
}

// Three things must hold: the window shows its own page, the request comes from that window's
// view, and the header matches the channel secret. A missing header counts as no match.
bool carries_secret(WebKitURISchemeRequest *request, const WebWindow &window) {
  if (!window.showing_own_page() || webkit_uri_scheme_request_get_web_view(request) != window.view())
    return false;
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  const char *given = headers ? soup_message_headers_get_one(headers, secret_header) : nullptr;
  return given && secrets_match(given, window.channel_secret());
}

// Lives from the start of an upload until its callback; the held references keep the request and
// sink alive meanwhile, while the window is a plain pointer that must still be valid then.
struct UploadState {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GOutputStream> sink;
  WebWindow *window;
  std::string append_to; // empty: a new buffer
};

// An empty id stores a new buffer and answers with the id it gets; a given id appends and answers
// with the same id, or with 404 when the append fails.
void answer_upload(WebKitURISchemeRequest *request, WebWindow &window, Bytes bytes,
                   const std::string &append_to) {
  std::string id = append_to;
  if (id.empty())
    id = window.app().blobs().put(std::move(bytes));
  else if (!window.app().blobs().append(id, bytes))
    return refuse(request, 404);
  const std::string text = Json{{"id", id}}.dump();
  finish_scheme_request(request, 200, "application/json", Bytes(text.begin(), text.end()), no_store);
}

// Reads an uploaded body to its end (its Content-Length reads as 0) and parks it in the blob store,
// as a new buffer or appended to one that is arriving in pieces.
void receive_upload(WebKitURISchemeRequest *request, WebWindow &window, std::string append_to) {
  GInputStream *body = webkit_uri_scheme_request_get_http_body(request);
  if (!body)
    return answer_upload(request, window, {}, append_to);
  auto *state = new UploadState{retain(request), adopt(g_memory_output_stream_new_resizable()), &window,
                                std::move(append_to)};
  g_output_stream_splice_async(
      state->sink.get(), body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject *source, GAsyncResult *result, gpointer data) {
        // Takes the state back from the raw pointer, so it is freed on both the error and the
        // success return.
        std::unique_ptr<UploadState> state(static_cast<UploadState *>(data));
        GError *raw_error = nullptr;
        g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &raw_error);
        GErrorPtr error(raw_error);
        if (error)
          return refuse(state->request.get(), 400);
        auto *memory = G_MEMORY_OUTPUT_STREAM(state->sink.get());
        const auto *start = static_cast<const std::uint8_t *>(g_memory_output_stream_get_data(memory));
        // The data size is what was written, which can be less than the room the stream has
        // allocated.
        Bytes bytes(start, start + g_memory_output_stream_get_data_size(memory));
        answer_upload(state->request.get(), *state->window, std::move(bytes), state->append_to);
      },
      state);
}

// "offset=N&length=M" of a slice request; the whole buffer when absent.
std::pair<std::size_t, std::size_t> slice_of(WebKitURISchemeRequest *request) {
  // The largest size_t stands for no limit. For example, "?offset=4" gives {4, largest} and
  // "?offset=4&length=10" gives {4, 10}; text that is not a number parses as 0.
  std::size_t offset = 0, length = static_cast<std::size_t>(-1);
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  const char *query = uri ? std::strchr(uri, '?') : nullptr;
  if (!query)
    return {offset, length};
  GHashTable *fields = soup_form_decode(query + 1);
  if (const char *value = static_cast<const char *>(g_hash_table_lookup(fields, "offset")))
    offset = std::strtoull(value, nullptr, 10);
  if (const char *value = static_cast<const char *>(g_hash_table_lookup(fields, "length")))
    length = std::strtoull(value, nullptr, 10);
  g_hash_table_unref(fields);
  return {offset, length};
}

void serve_ipc(WebKitURISchemeRequest *request, WebWindow &window, std::string_view path) {
  // Checked before path and method, so a request without the secret gets 403 whatever it asks for.
  if (!carries_secret(request, window))
    return refuse(request, 403);
  const std::string_view method = webkit_uri_scheme_request_get_http_method(request)
                                      ? webkit_uri_scheme_request_get_http_method(request)
                                      : "GET";
  if (path == blob_path && method == "POST")
    return receive_upload(request, window, {});
  // The id is what follows the slash: "/__ipc/blob/7" gives "7", while "/__ipc/blob/" and
  // "/__ipc/blobs" fall through to 404.
  if (path.starts_with(blob_path) && path.size() > blob_path.size() + 1 && path[blob_path.size()] == '/') {
    const std::string id(path.substr(blob_path.size() + 1));
    if (method == "POST")
      return receive_upload(request, window, id);
    if (method == "GET") {
      const auto [offset, length] = slice_of(request);
      auto bytes = window.app().blobs().read_slice(id, offset, length);
      if (!bytes)
        return refuse(request, 404);
      return finish_scheme_request(request, 200, "application/octet-stream", std::move(*bytes), no_store);
    }
  }
  refuse(request, 404);
}

void on_scheme_request(WebKitURISchemeRequest *request, gpointer data) {
  auto &window = *static_cast<WebWindow *>(data);
  const char *raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path ? raw_path : "";
  if (path.starts_with(ipc_prefix))
    return serve_ipc(request, window, path);

  AssetResponse response = serve_asset(*window.app().context().assets, path);
  finish_scheme_request(request, response.status, response.content_type, std::move(response.body));
}

} // namespace

void register_asset_scheme(WebKitWebContext *context, WebWindow &window) {
  const std::string scheme(identity::scheme);
  // The callback gets the window's bare address and no destroy notice, so the window has to
  // outlive the requests of this context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, &window, nullptr);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace tavro
