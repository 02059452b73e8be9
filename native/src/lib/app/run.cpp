#include "run.hpp"

#include "app_context_builder.hpp"
#include "lib/core/assets.hpp"
#include "lib/core/database_check.hpp"
#include "lib/core/launch_file.hpp"
#include "lib/core/painting_mode.hpp"
#include "lib/core/single_instance.hpp"
#include "lib/core/sql_service.hpp"
#include "lib/core/start_notices.hpp"
#include "lib/core/startup_trace.hpp"
#include "lib/core/store_service.hpp"
#include "lib/shell/application.hpp"
#include "lib/shell/core_services.hpp"
#include "lib/shell/handed_files.hpp"
#include "lib/shell/services.hpp"
#include "startup_thread.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavro {

const AssetTable &interface_assets();
const AssetTable &page_script_assets();
const AssetTable &window_icon_assets();

namespace {

ShellOptions shell_options(const std::vector<std::string> &args) {
  ShellOptions options;
  for (const std::string &arg : args)
    if (arg == "--automation")
      options.automation = true;
  // Tests read the page's console on standard output; the page cannot set this.
  if (const char *value = std::getenv("TAVRO_PAGE_CONSOLE"); value && std::string_view(value) == "1")
    options.console_to_stdout = true;
  return options;
}

// Tests read their sample documents through the page as a user's picks would be read; this names the
// folders to admit as if chosen ("path:path"). The page cannot set the environment.
void admit_test_folders(FileScope &scope) {
  const char *value = std::getenv("TAVRO_TEST_READABLE_FOLDERS");
  if (!value)
    return;
  std::string_view rest(value);
  while (!rest.empty()) {
    const std::size_t end = rest.find(':');
    const std::string_view folder = rest.substr(0, end);
    if (!folder.empty())
      scope.allow_chosen_folder(std::string(folder));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

// One program per profile: while another one runs on it, this start hands it the launch file (or
// brings its window forward) and ends without a window. Answers this program's lock otherwise.
InstanceLock take_profile_or_hand_over(const std::vector<std::string> &args,
                                       const std::filesystem::path &working_dir) {
  PendingOpen launch;
  capture_launch_file(args, launch, working_dir);
  const std::optional<std::string> path = launch.take();
  auto taken = take_lock_or_hand_over(AppPaths::from_environment().data_dir, path.value_or(""),
                                      std::chrono::seconds(30));
  if (!taken) {
    std::fprintf(stderr, "Tavro is already running with this profile and could not be reached (%s).\n",
                 taken.error().c_str());
    std::exit(101);
  }
  if (taken.value())
    return std::move(*taken.value());
  if (path)
    std::fprintf(stderr, "Tavro is already running with this profile: %s was handed to it.\n", path->c_str());
  else
    std::fprintf(stderr, "Tavro is already running with this profile: its window was brought forward.\n");
  std::exit(0);
}

[[noreturn]] void stop_start_up(const std::string &message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

} // namespace

void run(int argc, char **argv) {
  trace_startup("host started");
  // Before any thread starts and before the web process is spawned, which inherits it.
  prefer_cpu_painting_without_gpu();
  // Started once the window is open, so it does not compete with the toolkit's and the web view's
  // set-up; the page asks for its large files a few hundred milliseconds later, decoded by then.
  std::jthread predecoding;
  const std::vector<std::string> args(argv, argv + argc);
  // A relative launch argument names a file in the folder the program was started in.
  std::error_code no_working_dir;
  const std::filesystem::path working_dir = std::filesystem::current_path(no_working_dir);

  // Before anything else: two programs on one profile would overwrite each other's records.
  InstanceLock instance = take_profile_or_hand_over(args, working_dir);

  std::map<std::string, std::vector<Migration>> migrations;
  migrations.emplace(library_database_url, library_schema_migrations());

  ApplicationBuilder builder(shell_options(args));
  builder.service(make_dialog_service())
      .service(make_file_service())
      .service(make_sql_service(std::move(migrations)))
      .service(make_store_service())
      .service(make_http_service())
      .service(make_opener_service())
      .service(make_secret_service());
  for (auto &core : make_core_services())
    builder.service(std::move(core));
  builder.command_handler(dispatch_command)
      .manage(std::make_shared<PendingOpen>())
      .manage(std::make_shared<StartNotices>())
      .setup([args, working_dir, &predecoding](Application &app) {
        predecoding = std::jthread([] { predecode_large_assets(interface_assets()); });
        capture_launch_file(args, app.state<PendingOpen>(), working_dir);
      });

  std::optional<AppContext> context;
  run_on_startup_thread(
      [&] { context = build_app_context(interface_assets(), page_script_assets(), window_icon_assets()); });

  trace_startup("application context built");
  auto built = builder.build(std::move(*context));
  if (!built.ok())
    stop_start_up(built.error());
  std::unique_ptr<Application> app = std::move(built).value();
  trace_startup("toolkit ready");
  app->command_host().pending_open = &app->state<PendingOpen>();
  app->command_host().start_notices = &app->state<StartNotices>();
  // Before the page can open the library: a damaged database is set aside, never written over.
  if (auto notice = set_aside_damaged_database(app->paths().config_dir, "tavro.db"))
    app->state<StartNotices>().add(std::move(*notice));
  admit_test_folders(app->file_scope());
  instance.serve([&app = *app](std::string path) { receive_handed_file(app, path); });
  // A save cut short by a crash or a kill leaves its temporary file behind; nothing writes yet.
  remove_stale_partial_files(app->paths().books_dir());
  remove_stale_partial_files(app->paths().data_dir);
  app->run();
  // The window is closed; the lock stays until the workers have finished what they write.
  instance.stop_serving();
  app.reset();
}

} // namespace tavro
