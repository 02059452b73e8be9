// Our thin desktop shell: an application builder (services, the command handler, managed state, one
// set-up hook), the application built from the context, and its run step.
#pragma once

#include "app_context.hpp"
#include "bridge_service.hpp"
#include "lib/core/blob_store.hpp"
#include "lib/core/command_host.hpp"
#include "lib/core/file_reads.hpp"
#include "lib/core/file_scope.hpp"
#include "lib/core/resource_table.hpp"
#include "worker_pool.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tavro {

class WebWindow;

using CommandHandler = std::function<bool(CommandHost &, const std::string &, const Json &, CommandReply)>;

struct ShellOptions {
  bool automation = false;        // let WebKitWebDriver drive the window (tests only)
  bool console_to_stdout = false; // print the page's console (tests only)
};

class Application {
public:
  ~Application();

  // Opens the window "main", runs the set-up hook, then the event loop until the window closes.
  void run();

  template <class T> T &state() {
    const auto found = states_.find(typeid(T));
    if (found == states_.end())
      throw std::logic_error("no managed state of this type");
    return *static_cast<T *>(found->second.get());
  }

  const AppContext &context() const { return context_; }
  const AppPaths &paths() const { return paths_; }
  WorkerPool &workers() { return *workers_; }
  BlobStore &blobs() { return blobs_; }
  CommandHost &command_host() { return command_host_; }
  FileScope &file_scope() { return file_scope_; }
  FileReads &file_reads() { return file_reads_; }
  BridgeService *find_service(std::string_view name) const;
  const CommandHandler &command_handler() const { return command_handler_; }
  const ShellOptions &options() const { return options_; }
  WebWindow *window() { return window_.get(); }

  // The page's handles on host objects; emptied whenever a page loads.
  ResourceTable &resources() { return resources_; }

  // Pushes an event to the page, to every listener or to those of one target label; safe from any
  // thread.
  void emit_event(const std::string &event, Json payload, std::optional<std::string> target = std::nullopt);

  // Runs `forget` on the GUI thread whenever a new page load begins: what the old page set up with
  // the host (its listeners, say) is not the new page's.
  void on_page_load(std::function<void()> forget) { page_load_hooks_.push_back(std::move(forget)); }
  void page_loading();

private:
  friend class ApplicationBuilder;
  Application(AppContext context, ShellOptions options);

  AppContext context_;
  ShellOptions options_;
  AppPaths paths_;
  std::unique_ptr<WorkerPool> workers_;
  BlobStore blobs_;
  CommandHost command_host_;
  FileScope file_scope_;
  FileReads file_reads_;
  ResourceTable resources_;
  std::vector<std::function<void()>> page_load_hooks_;
  std::vector<std::unique_ptr<BridgeService>> services_;
  CommandHandler command_handler_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::function<void(Application &)> setup_;
  std::unique_ptr<WebWindow> window_;
};

class ApplicationBuilder {
public:
  explicit ApplicationBuilder(ShellOptions options = {}) : options_(options) {}

  ApplicationBuilder &service(std::unique_ptr<BridgeService> service);
  ApplicationBuilder &command_handler(CommandHandler handler);
  // One value per type; a second value of the same type is a programming error.
  template <class T> ApplicationBuilder &manage(std::shared_ptr<T> value) {
    if (!states_.emplace(typeid(T), std::move(value)).second)
      throw std::logic_error("state of this type is already managed");
    return *this;
  }
  ApplicationBuilder &setup(std::function<void(Application &)> hook);

  // Initialises the window system and builds the application; fails with a display text.
  Result<std::unique_ptr<Application>> build(AppContext context);

private:
  ShellOptions options_;
  std::vector<std::unique_ptr<BridgeService>> services_;
  CommandHandler command_handler_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::function<void(Application &)> setup_;
};

} // namespace tavro
