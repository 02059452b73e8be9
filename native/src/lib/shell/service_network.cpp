// The HTTP service, through which every remote request of the page goes (no browser origin rules),
// and the opener, which hands addresses to the desktop's default application and shows files in
// their folders.
#include "application.hpp"
#include "gui_thread.hpp"
#include "lib/core/page_fetch.hpp"
#include "lib/core/reveal_in_folder.hpp"
#include "lib/core/service_requests.hpp"
#include "opener.hpp"
#include "services.hpp"

#include <chrono>
#include <glib.h>

namespace tavro {
namespace {

constexpr std::chrono::milliseconds default_page_request_timeout = std::chrono::seconds(60);
constexpr std::chrono::milliseconds longest_page_request_timeout = std::chrono::minutes(10);
// No body the page takes is larger than the 200 MiB of a book or a backup file; a request may ask
// for less ("maxBytes"). The host stops reading a body at the limit instead of holding it whole.
constexpr std::size_t largest_page_body = 200ull * 1024 * 1024;

class HttpBridge : public BridgeService {
public:
  HttpBridge() : guard_(std::make_shared<const AddressGuard>(AddressGuard::from_environment())) {}

  std::string_view name() const override { return "http"; }

  void call(Application &app, ServiceCall call) override {
    if (call.operation == "fetch_cancel" || call.operation == "fetch_cancel_body")
      return cancel(std::move(call));
    auto id = read_http_request_id(call.args);
    if (!id)
      return call.reply(fail(id.error()));
    // The id is taken here, on the thread that also receives its cancel, so no cancel can come
    // before it. Shared because the pool's tasks are copyable.
    auto held = PageFetch::hold(flights_, id.value());
    if (!held)
      return call.reply(fail(held.error()));
    auto fetch = std::make_shared<PageFetch>(std::move(held).value());
    app.workers().submit([this, &app, fetch, call = std::move(call)]() mutable {
      auto request =
          read_http_request(call.operation, call.args, app.command_host(), default_page_request_timeout,
                            longest_page_request_timeout, largest_page_body);
      if (!request.ok()) {
        fetch.reset();
        return call.reply(fail(request.error()));
      }
      // The page reaches the internet through here, never this machine or the local network.
      request.value().guard = guard_;
      auto response = fetch->run(std::move(request).value());
      fetch.reset();
      if (!response.ok())
        return call.reply(fail(response.error()));
      HttpResponse &answer = response.value();
      Json reply = head_of(answer);
      reply["body"] = park(app, std::move(answer.body));
      call.reply(CommandValue(std::move(reply)));
    });
  }

private:
  static Json head_of(const HttpResponse &answer) {
    Json headers = Json::array();
    for (const auto &[name, value] : answer.headers)
      headers.push_back({name, value});
    return Json{{"status", answer.status},
                {"statusText", answer.status_text},
                {"url", answer.url},
                {"headers", std::move(headers)}};
  }

  // A body travels as a parked byte buffer; the page fetches it from the scheme.
  static Json park(Application &app, Bytes body) {
    const std::size_t size = body.size();
    return Json{{blob_reference_key, app.blobs().put(std::move(body))}, {"size", size}};
  }

  // Answered with null whether or not the request was still running: a cancel that crosses the
  // answer on its way is no fault of the page's. The fetch itself then fails with the cancel's text.
  void cancel(ServiceCall call) {
    auto id = read_http_cancel(call.operation, call.args);
    if (!id)
      return call.reply(fail(id.error()));
    flights_.cancel(id.value());
    call.reply(CommandValue(Json()));
  }

  std::shared_ptr<const AddressGuard> guard_;
  // Outlives every request: the application stops its workers before its services go.
  RequestsInFlight flights_;
};

class OpenerBridge : public BridgeService {
public:
  std::string_view name() const override { return "opener"; }

  void call(Application &app, ServiceCall call) override {
    if (call.operation == "reveal_item_in_dir")
      return reveal(app, std::move(call));
    auto url = read_opener_url(call.operation, call.args);
    if (!url)
      return call.reply(fail(url.error()));
    const Result<void> opened = open_with_desktop(url.value());
    if (opened.ok())
      call.reply(CommandValue(Json()));
    else
      call.reply(fail(opened.error()));
  }

private:
  // The file manager may take a moment to start (D-Bus activation): not on the GUI thread.
  static void reveal(Application &app, ServiceCall call) {
    auto path = read_reveal_path(call.args);
    if (!path)
      return call.reply(fail(path.error()));
    app.workers().submit([path = std::move(path).value(), call = std::move(call)]() mutable {
      const Result<void> shown = reveal_in_folder(path);
      if (shown.ok())
        call.reply(CommandValue(Json()));
      else
        call.reply(fail(shown.error()));
    });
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
