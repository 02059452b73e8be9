/*
 * Wires the application's parts together and runs them: the command host gets hooks back into the
 * workers, blobs and event channel, and the builder moves its collected services, states and hooks
 * into the finished object. Running creates the window, calls the set-up hook and then blocks in
 * the GTK loop. Events for the page are posted to the GUI thread before the window is touched, so
 * the sender may be on another thread.
 */
#include "application.hpp"

#include "gui_thread.hpp"
#include "lib/core/app_paths.hpp"
#include "opener.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>

namespace tavro {

// The hooks below capture this object, and the command host gets pointers to its members, so it
// must keep its address; paths_ is declared before file_scope_, which is built from it.
Application::Application(AppContext context, ShellOptions options)
    : context_(std::move(context)), options_(options), paths_(AppPaths::from_environment()),
      workers_(std::make_unique<WorkerPool>()),
      file_scope_({paths_.data_dir, paths_.config_dir, paths_.cache_dir}) {
  command_host_.paths = paths_;
  command_host_.file_scope = &file_scope_;
  command_host_.file_reads = &file_reads_;
  command_host_.emit_event = [this](const std::string &event, Json payload) {
    emit_event(event, std::move(payload));
  };
  command_host_.open_uri = [](const std::string &uri) { return open_with_desktop(uri); };
  command_host_.run_in_background = [this](std::function<void()> task) { workers_->submit(std::move(task)); };
  command_host_.take_blob = [this](const std::string &id) { return blobs_.take(id); };
}

Application::~Application() {
  // Workers may still hold tasks that post back to the GUI; stop them before the window goes.
  workers_.reset();
  window_.reset();
}

BridgeService *Application::find_service(std::string_view name) const {
  for (const auto &service : services_)
    if (service->name() == name)
      return service.get();
  return nullptr;
}

// The window is looked up when the posted task runs, not when the event is sent, so an event that
// finds no window is dropped.
void Application::emit_event(const std::string &event, Json payload, std::optional<std::string> target) {
  post_to_gui([this, event, payload = std::move(payload), target = std::move(target)]() mutable {
    if (window_)
      window_->deliver_event(event, payload, target);
  });
}

void Application::page_loading() {
  resources_.clear();
  for (const auto &forget : page_load_hooks_)
    forget();
}

void Application::run() {
  window_ = std::make_unique<WebWindow>(*this);
  window_->open();
  // The page's first request is served by this same loop, so the set-up step always runs first.
  if (setup_)
    setup_(*this);
  gtk_main();
}

ApplicationBuilder &ApplicationBuilder::service(std::unique_ptr<BridgeService> service) {
  services_.push_back(std::move(service));
  return *this;
}

ApplicationBuilder &ApplicationBuilder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

ApplicationBuilder &ApplicationBuilder::setup(std::function<void(Application &)> hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr))
    return fail("Failed to initialize gtk backend!");
  // The constructor is private and open to this friend class, but std::make_unique could not reach
  // it.
  std::unique_ptr<Application> app(new Application(std::move(context), options_));
  app->services_ = std::move(services_);
  app->command_handler_ = std::move(command_handler_);
  app->states_ = std::move(states_);
  app->setup_ = std::move(setup_);
  return app;
}

} // namespace tavro
