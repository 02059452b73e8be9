// The HTTP service, through which every remote request of the page goes (no browser origin rules),
// and the opener, which hands addresses to the desktop's default application.
#include "application.hpp"
#include "gui_thread.hpp"
#include "lib/core/command_args.hpp"
#include "lib/core/http_client.hpp"
#include "opener.hpp"
#include "services.hpp"

#include <algorithm>
#include <chrono>

namespace tavro {
namespace {

constexpr std::chrono::milliseconds default_page_request_timeout = std::chrono::seconds(60);
constexpr std::chrono::milliseconds longest_page_request_timeout = std::chrono::minutes(10);
// No body the page takes is larger than the 200 MiB of a book or a backup file; a request may ask
// for less ("maxBytes"). The host stops reading a body at the limit instead of holding it whole.
constexpr std::size_t largest_page_body = 200ull * 1024 * 1024;

std::string text_member(const Json &args, const char *key, std::string fallback = {}) {
  const auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// {method, url, headers: [[name, value], ...], body?: bytes, timeoutMs?, maxBytes?} -> the request.
Result<HttpRequest> read_request(const Json &args, const CommandHost &host) {
  HttpRequest request;
  request.method = text_member(args, "method", "GET");
  request.url = text_member(args, "url");
  if (const auto headers = args.find("headers"); headers != args.end() && headers->is_array()) {
    for (const Json &pair : *headers)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  if (const auto body = args.find("body"); body != args.end() && !body->is_null()) {
    if (body->is_string()) {
      const std::string text = body->get<std::string>();
      request.body = Bytes(text.begin(), text.end());
    } else {
      auto bytes = CommandArgs("http.fetch", args, host).bytes("body");
      if (!bytes.ok())
        return fail(bytes.error());
      request.body = std::move(bytes).value();
    }
  }
  // Every request is bounded, so that a dead server never holds a caller (a sync, a search) forever;
  // the page may ask for a longer wait for a large download, up to a limit.
  request.timeout = default_page_request_timeout;
  if (const auto timeout = args.find("timeoutMs"); timeout != args.end() && timeout->is_number_unsigned())
    request.timeout = std::clamp(std::chrono::milliseconds(timeout->get<unsigned long long>()),
                                 std::chrono::milliseconds(1), longest_page_request_timeout);
  request.max_body_bytes = largest_page_body;
  if (const auto limit = args.find("maxBytes"); limit != args.end() && limit->is_number_unsigned())
    request.max_body_bytes = std::min<std::size_t>(limit->get<unsigned long long>(), largest_page_body);
  return request;
}

class HttpBridge : public BridgeService {
public:
  std::string_view name() const override { return "http"; }

  void call(Application &app, ServiceCall call) override {
    if (call.operation != "fetch")
      return call.reply(fail("unsupported HTTP operation " + call.operation));
    app.workers().submit([&app, call = std::move(call)]() mutable {
      auto request = read_request(call.args, app.command_host());
      if (!request.ok())
        return call.reply(fail(request.error()));
      auto response = http_request(request.value());
      if (!response.ok())
        return call.reply(fail(response.error()));
      HttpResponse &answer = response.value();
      Json headers = Json::array();
      for (const auto &[name, value] : answer.headers)
        headers.push_back({name, value});
      // The body travels as a parked byte buffer; the page fetches it from the scheme.
      const std::size_t body_size = answer.body.size();
      const std::string body_id = app.blobs().put(std::move(answer.body));
      call.reply(CommandValue(Json{{"status", answer.status},
                                   {"statusText", answer.status_text},
                                   {"url", answer.url},
                                   {"headers", std::move(headers)},
                                   {"body", {{blob_reference_key, body_id}, {"size", body_size}}}}));
    });
  }
};

class OpenerBridge : public BridgeService {
public:
  std::string_view name() const override { return "opener"; }

  void call(Application &, ServiceCall call) override {
    if (call.operation != "open_url")
      return call.reply(fail("unsupported opener operation " + call.operation));
    const Result<void> opened = open_with_desktop(text_member(call.args, "url"));
    if (opened.ok())
      call.reply(CommandValue(Json()));
    else
      call.reply(fail(opened.error()));
  }
};

} // namespace

std::unique_ptr<BridgeService> make_http_service() {
  return std::make_unique<HttpBridge>();
}
std::unique_ptr<BridgeService> make_opener_service() {
  return std::make_unique<OpenerBridge>();
}

} // namespace tavro
