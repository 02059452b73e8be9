/*
 * Builds a complete WebKit response from a byte buffer, a status and headers, and finishes the
 * request with it, passing the buffer along without copying it.
 */
#include "scheme_response.hpp"

#include "gobject_ptr.hpp"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace tavro {

void finish_scheme_request(WebKitURISchemeRequest *request, int status, const std::string &content_type,
                           Bytes body, const std::vector<std::pair<std::string, std::string>> &headers) {
  // Read before the move below takes the contents of `body`.
  const auto size = static_cast<gint64>(body.size());
  // The GBytes points into this heap buffer and deletes it when its last reference goes, which may
  // be after this function returns, while the stream is still being read.
  auto *owned = new Bytes(std::move(body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes *>(data); }, owned));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, soup_status_get_phrase(status));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());

  SoupMessageHeaders *http_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(http_headers, "Content-Type", content_type.c_str());
  // Replacing means that a Content-Type in `headers` wins over the one set above.
  for (const auto &[name, value] : headers)
    soup_message_headers_replace(http_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), http_headers); // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace tavro
