#include "http_client.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <memory>
#include <string_view>

namespace tavro {
namespace {

// As many redirects as a browser follows.
constexpr int max_redirects = 20;

// Makes the context the calling thread's default for the session's lifetime; on the way out it runs
// what the session left behind (closing connections) before the context is given up.
class ThreadDefaultContext {
public:
  explicit ThreadDefaultContext(GMainContext *context) : context_(context) {
    g_main_context_push_thread_default(context_);
  }
  ~ThreadDefaultContext() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }
  ThreadDefaultContext(const ThreadDefaultContext &) = delete;
  ThreadDefaultContext &operator=(const ThreadDefaultContext &) = delete;

private:
  GMainContext *context_;
};

struct GSourceDeleter {
  void operator()(GSource *source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourceOwner = std::unique_ptr<GSource, GSourceDeleter>;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A method or header name is an HTTP token; a header value holds no line break or NUL. libsoup would
// otherwise drop such a header with a warning on standard error.
bool is_token(std::string_view text) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return g_ascii_isalnum(c) || extra.find(c) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The session sets these itself from the URL and the body; a second copy would break the request.
bool is_managed_by_session(std::string_view name) {
  return equals_ignoring_case(name, "Host") || equals_ignoring_case(name, "Content-Length") ||
         equals_ignoring_case(name, "Transfer-Encoding");
}

void drop_header(HttpHeaders &headers, std::string_view name) {
  std::erase_if(headers, [&](const auto &header) { return equals_ignoring_case(header.first, name); });
}

Result<GUri *> parse_http_url(const char *text, GUri *base) {
  g_autoptr(GError) error = nullptr;
  GUri *uri = base ? g_uri_parse_relative(base, text, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error)
                   : g_uri_parse(text, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!uri)
    return fail(error->message);
  const char *scheme = g_uri_get_scheme(uri);
  if (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0) {
    const std::string text_of_scheme(scheme);
    g_uri_unref(uri);
    return fail("Unsupported URL scheme: " + text_of_scheme);
  }
  if (!g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
    g_uri_unref(uri);
    return fail(std::string("The URL has no host: ") + text);
  }
  return uri;
}

bool same_origin(GUri *a, GUri *b) {
  return g_ascii_strcasecmp(g_uri_get_scheme(a), g_uri_get_scheme(b)) == 0 &&
         g_ascii_strcasecmp(g_uri_get_host(a), g_uri_get_host(b)) == 0 &&
         g_uri_get_port(a) == g_uri_get_port(b);
}

// One request on the session, waited for on the session's own context. The whole call shares one
// deadline, which cancels whatever is in flight when it passes.
class Exchange {
public:
  Exchange(GMainContext *context, std::chrono::milliseconds timeout, std::shared_ptr<const HttpCancel> stop)
      : context_(context), cancellable_(g_cancellable_new()),
        timer_(g_timeout_source_new(static_cast<guint>(std::max<long long>(timeout.count(), 1)))),
        stop_(std::move(stop)) {
    g_source_set_callback(timer_.get(), cancel_on_timeout, this, nullptr);
    g_source_attach(timer_.get(), context_);
    // The caller's switch cancels this exchange's own cancellable; the time-out and the body limit
    // stay told apart from it. A switch set already stops the exchange here, before anything is sent.
    if (stop_) {
      stop_handler_ = g_cancellable_connect(stop_->cancellable(), G_CALLBACK(cancel_on_stop), this, nullptr);
      if (stop_->cancelled())
        g_cancellable_cancel(cancellable_);
    }
  }
  ~Exchange() {
    if (stop_handler_)
      g_cancellable_disconnect(stop_->cancellable(), stop_handler_);
    g_object_unref(cancellable_);
  }
  Exchange(const Exchange &) = delete;
  Exchange &operator=(const Exchange &) = delete;

  bool timed_out() const { return timed_out_; }
  const std::optional<std::string> &refused() const { return refused_; }

  // Stops the exchange because of where it was going; the request fails with `why`.
  void refuse(std::string why) {
    if (!refused_)
      refused_ = std::move(why);
    g_cancellable_cancel(cancellable_);
  }
  bool stopped() const { return stop_ && stop_->cancelled(); }

  // Sends the message and waits for the head of its response; the stream then holds the body.
  Result<GInputStream *> open(SoupSession *session, SoupMessage *message) {
    Pending sent;
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable_, on_sent, &sent);
    wait_for(sent);
    if (!sent.stream)
      return failure_of(sent);
    return sent.stream;
  }

  // Reads the body (possibly empty) piece by piece. A body larger than `limit`, announced or as it
  // arrives, stops the reading there and fails with body_limit_text; any other failure is the
  // transport's text.
  Result<Bytes> read(SoupMessage *message, GInputStream *stream, std::optional<std::size_t> limit) {
    SoupMessageHeaders *headers = soup_message_get_response_headers(message);
    if (limit && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(*limit))
      return stop_reading(*limit);

    Bytes body;
    while (true) {
      Pending read;
      g_input_stream_read_bytes_async(stream, read_piece_bytes, G_PRIORITY_DEFAULT, cancellable_, on_read,
                                      &read);
      wait_for(read);
      if (!read.piece)
        return failure_of(read);
      g_autoptr(GBytes) piece = read.piece;
      gsize size = 0;
      const auto *data = static_cast<const std::uint8_t *>(g_bytes_get_data(piece, &size));
      if (size == 0)
        return body;
      if (limit && body.size() + size > *limit)
        return stop_reading(*limit);
      body.insert(body.end(), data, data + size);
    }
  }

private:
  // What a body is read in; a limit is exceeded by at most one piece before the reading stops.
  static constexpr gsize read_piece_bytes = 256 * 1024;

  struct Pending {
    bool done = false;
    GInputStream *stream = nullptr; // owned once set
    GBytes *piece = nullptr;        // owned once set
    GError *error = nullptr;        // owned once set
  };

  void wait_for(const Pending &pending) {
    while (!pending.done)
      g_main_context_iteration(context_, TRUE);
  }

  static Failure failure_of(Pending &pending) {
    g_autoptr(GError) error = pending.error;
    return Failure{error ? error->message : "The request failed"};
  }

  // Drops the rest of the body: the connection is cancelled rather than read to its end.
  Failure stop_reading(std::size_t limit) {
    g_cancellable_cancel(cancellable_);
    return Failure{body_limit_text(limit)};
  }

  static gboolean cancel_on_timeout(gpointer data) {
    auto *self = static_cast<Exchange *>(data);
    self->timed_out_ = true;
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }
  // The switch is set on whichever thread the caller stops from (the GUI thread, for the page).
  // Cancelling the exchange's cancellable runs libsoup's cancellation (closing the message's streams
  // and connection) on the cancelling thread, while this exchange's thread may be dispatching on the
  // very same stream: a crash in libsoup. So the cancel is handed to the exchange's own context,
  // where it runs between two dispatches. The source holds its own reference on the cancellable, so
  // it is safe even if the exchange has ended by then; a source never run is freed with the context.
  // The exchange's `stopped()` reads the switch itself, so the request is known stopped at once.
  // (The exchange outlives every call of this handler: its destructor disconnects it, which waits
  // for a call running on another thread.)
  static void cancel_on_stop(GCancellable *, gpointer data) {
    auto *self = static_cast<Exchange *>(data);
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, cancel_on_own_thread, g_object_ref(self->cancellable_), g_object_unref);
    g_source_attach(source, self->context_);
    g_source_unref(source);
  }
  static gboolean cancel_on_own_thread(gpointer cancellable) {
    g_cancellable_cancel(G_CANCELLABLE(cancellable));
    return G_SOURCE_REMOVE;
  }
  static void on_sent(GObject *source, GAsyncResult *result, gpointer data) {
    auto *pending = static_cast<Pending *>(data);
    pending->stream = soup_session_send_finish(SOUP_SESSION(source), result, &pending->error);
    pending->done = true;
  }
  static void on_read(GObject *source, GAsyncResult *result, gpointer data) {
    auto *pending = static_cast<Pending *>(data);
    pending->piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &pending->error);
    pending->done = true;
  }

  GMainContext *context_;
  GCancellable *cancellable_;
  SourceOwner timer_;
  bool timed_out_ = false;
  std::optional<std::string> refused_;
  std::shared_ptr<const HttpCancel> stop_;
  gulong stop_handler_ = 0;
};

// Checks the address each connection of a message is about to be made to, after name resolution, so
// that a name resolving to a local address is refused like the address itself. A refused connection's
// socket is closed before it connects, and nothing is sent.
struct ConnectionWatch {
  const AddressGuard *guard;
  Exchange *exchange;

  static void on_network_event(SoupMessage *, GSocketClientEvent event, GIOStream *connection,
                               gpointer data) {
    if (event != G_SOCKET_CLIENT_CONNECTING && event != G_SOCKET_CLIENT_CONNECTED)
      return;
    if (!G_IS_SOCKET_CONNECTION(connection))
      return;
    auto *watch = static_cast<ConnectionWatch *>(data);
    GSocketConnection *socket_connection = G_SOCKET_CONNECTION(connection);
    g_autoptr(GSocketAddress) remote = g_socket_connection_get_remote_address(socket_connection, nullptr);
    // A connection to a proxy goes to the proxy the user set up; where the proxy connects was
    // checked before the message was sent (see proxied_destination_allowed).
    if (!remote || G_IS_PROXY_ADDRESS(remote) || !G_IS_INET_SOCKET_ADDRESS(remote))
      return;
    GInetSocketAddress *inet = G_INET_SOCKET_ADDRESS(remote);
    const Result<void> allowed = watch->guard->check_address(g_inet_socket_address_get_address(inet),
                                                             g_inet_socket_address_get_port(inet));
    if (allowed)
      return;
    g_socket_close(g_socket_connection_get_socket(socket_connection), nullptr);
    watch->exchange->refuse(allowed.error());
  }
};

// Through a proxy (the system's or the environment's) the proxy resolves the host and connects to
// it, and a connection to the proxy may be reused for the next message: no connection of ours shows
// where the request goes. So before a message goes to a proxy the host is resolved here and each of
// its addresses checked.
Result<void> proxied_destination_allowed(const AddressGuard &guard, SoupSession *session, GUri *uri) {
  GProxyResolver *resolver = soup_session_get_proxy_resolver(session);
  if (!resolver)
    resolver = g_proxy_resolver_get_default();
  g_autofree char *text = g_uri_to_string(uri);
  g_auto(GStrv) proxies = g_proxy_resolver_lookup(resolver, text, nullptr, nullptr);
  if (!proxies || !proxies[0] || g_strcmp0(proxies[0], "direct://") == 0)
    return {};
  int port = g_uri_get_port(uri);
  if (port <= 0)
    port = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
  return guard.check_resolved_name(g_uri_get_host(uri), static_cast<std::uint16_t>(port));
}

SoupMessage *build_message(const std::string &method, GUri *uri, const HttpHeaders &headers,
                           const Bytes *body) {
  SoupMessage *message = soup_message_new_from_uri(method.c_str(), uri);
  // Redirects are followed here, not by libsoup, which would not repeat a POST after a 307 or 308.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  if (body) {
    // No content type here: the caller's own Content-Type header, if any, is added below unchanged.
    g_autoptr(GBytes) bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
  }
  SoupMessageHeaders *request_headers = soup_message_get_request_headers(message);
  for (const auto &[name, value] : headers)
    if (!is_managed_by_session(name))
      soup_message_headers_append(request_headers, name.c_str(), value.c_str());
  return message;
}

HttpResponse read_response(SoupMessage *message, GUri *uri, Bytes body) {
  HttpResponse response;
  response.status = soup_message_get_status(message);
  if (const char *reason = soup_message_get_reason_phrase(message))
    response.status_text = reason;
  g_autofree char *url = g_uri_to_string(uri);
  response.url = url ? url : "";
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char *name, const char *value, gpointer data) {
        static_cast<HttpHeaders *>(data)->emplace_back(name, value);
      },
      &response.headers);
  response.body = std::move(body);
  return response;
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

std::string body_limit_text(std::size_t limit) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  const std::string size =
      limit % mebibyte == 0 ? std::to_string(limit / mebibyte) + "MB" : std::to_string(limit) + " bytes";
  return "File too large (>" + size + "). Try a smaller file.";
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto &[key, value] : headers)
    if (equals_ignoring_case(key, name))
      return value;
  return std::nullopt;
}

Result<HttpResponse> http_request(const HttpRequest &request) {
  if (!is_token(request.method))
    return fail("Invalid HTTP method: " + request.method);
  for (const auto &[name, value] : request.headers) {
    if (!is_token(name))
      return fail("Invalid HTTP header name: " + name);
    if (!is_header_value(value))
      return fail("Invalid value for the HTTP header " + name);
  }
  if (request.guard)
    if (Result<void> allowed = request.guard->check_url(request.url); !allowed)
      return Failure{allowed.error()};
  Result<GUri *> parsed = parse_http_url(request.url.c_str(), nullptr);
  if (!parsed)
    return Failure{parsed.error()};
  g_autoptr(GUri) uri = parsed.value();

  g_autoptr(GMainContext) context = g_main_context_new();
  ThreadDefaultContext thread_default(context);
  const auto timeout_seconds = std::chrono::ceil<std::chrono::seconds>(request.timeout).count();
  g_autoptr(SoupSession) session = soup_session_new_with_options(
      "timeout", static_cast<guint>(std::max<long long>(timeout_seconds, 1)), "idle-timeout", 1u, nullptr);
  Exchange exchange(context, request.timeout, request.cancel);

  std::string method = request.method;
  HttpHeaders headers = request.headers;
  const Bytes *body = request.body ? &*request.body : nullptr; // the request's bytes, sent as they are
  for (int redirects = 0;; ++redirects) {
    const auto failure = [&](const std::string &transport) {
      if (exchange.refused())
        return Failure{*exchange.refused()};
      if (exchange.stopped())
        return Failure{http_cancelled_text};
      if (exchange.timed_out())
        return Failure{"The request timed out after " + std::to_string(timeout_seconds) + " s"};
      return Failure{transport};
    };
    if (request.guard)
      if (Result<void> allowed = proxied_destination_allowed(*request.guard, session, uri); !allowed)
        return Failure{allowed.error()};
    g_autoptr(SoupMessage) message = build_message(method, uri, headers, body);
    if (request.guard)
      g_signal_connect_data(
          message, "network-event", G_CALLBACK(ConnectionWatch::on_network_event),
          new ConnectionWatch{request.guard.get(), &exchange},
          [](gpointer watch, GClosure *) { delete static_cast<ConnectionWatch *>(watch); }, GConnectFlags(0));
    Result<GInputStream *> opened = exchange.open(session, message);
    if (!opened.ok())
      return failure(opened.error());
    g_autoptr(GInputStream) stream = opened.value();

    const unsigned status = soup_message_get_status(message);
    const char *location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    const bool final = !request.follow_redirects || !is_redirect(status) || !location;
    Result<Bytes> answer = exchange.read(message, stream, request.max_body_bytes);
    if (!answer.ok())
      return failure(answer.error());
    if (final)
      return read_response(message, uri, std::move(answer).value());
    if (redirects == max_redirects)
      return fail("Too many redirects");

    Result<GUri *> next = parse_http_url(location, uri);
    if (!next)
      return fail("Redirected to an address that cannot be followed: " + next.error());
    if (request.guard) {
      g_autofree char *next_text = g_uri_to_string(next.value());
      if (Result<void> allowed = request.guard->check_url(next_text); !allowed) {
        g_uri_unref(next.value());
        return Failure{allowed.error()};
      }
    }
    // As browsers do: 303 turns anything but HEAD into GET, 301 and 302 turn POST into GET, and 307 and
    // 308 repeat the request as it was.
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body = nullptr;
      drop_header(headers, "Content-Type");
    }
    // Credentials meant for one site are not handed to the site it redirects to.
    if (!same_origin(uri, next.value()))
      drop_header(headers, "Authorization");
    g_uri_unref(uri);
    uri = next.value();
  }
}

} // namespace tavro
