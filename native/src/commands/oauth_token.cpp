#include "oauth_token.hpp"

#include "lib/core/http_client.hpp"
#include "lib/core/http_text.hpp"

#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <libsoup/soup.h>

namespace tavro {
namespace {

// A token endpoint that never answers must not hold a worker forever.
constexpr std::chrono::seconds token_request_timeout{30};

// Tests run a fake provider on plain HTTP at 127.0.0.1; only the environment of the process can allow
// that, never the page.
bool loopback_http_allowed() {
  const char *setting = std::getenv("TAVRO_TEST_ALLOW_LOOPBACK_HTTP");
  return setting && std::strcmp(setting, "1") == 0;
}

// The form carries the authorization code, the client secret or the refresh token, so it goes only
// over TLS.
Result<void> check_token_endpoint(const std::string &url) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!uri)
    return fail(error->message);
  const char *scheme = g_uri_get_scheme(uri);
  if (g_ascii_strcasecmp(scheme, "https") == 0)
    return {};
  const char *host = g_uri_get_host(uri);
  if (g_ascii_strcasecmp(scheme, "http") == 0 && host && std::strcmp(host, "127.0.0.1") == 0 &&
      loopback_http_allowed())
    return {};
  return fail("Token requests are sent only to https: addresses");
}

} // namespace

Result<std::string> oauth_token_request(const CommandHost &, const std::string &url,
                                        const std::map<std::string, std::string> &form) {
  if (Result<void> allowed = check_token_endpoint(url); !allowed)
    return Failure{allowed.error()};

  const std::string body = form_urlencode({form.begin(), form.end()});
  Result<HttpResponse> response = http_request(HttpRequest{
      .method = "POST",
      .url = url,
      .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
      .body = Bytes(body.begin(), body.end()),
      .timeout = token_request_timeout,
      // A redirect could carry the form to a plain-HTTP address; token endpoints do not redirect.
      .follow_redirects = false,
      // The form holds secrets: never to this machine or the local network, however the URL names it.
      .guard = std::make_shared<const AddressGuard>(AddressGuard::from_environment(true)),
  });
  if (!response)
    return Failure{response.error()};

  const std::string text = decode_body_text(
      response.value().body, charset_of_content_type(response.value().header("Content-Type").value_or("")));
  const unsigned status = response.value().status;
  if (status >= 200 && status <= 299)
    return text;
  return fail(std::to_string(status) + " " + text);
}

} // namespace tavro
