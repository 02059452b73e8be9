#include "run.hpp"

#include "app_context_builder.hpp"
#include "lib/core/assets.hpp"
#include "lib/core/launch_file.hpp"
#include "lib/core/sql_service.hpp"
#include "lib/core/startup_trace.hpp"
#include "lib/core/store_service.hpp"
#include "lib/shell/application.hpp"
#include "lib/shell/services.hpp"
#include "startup_thread.hpp"

#include <cstdio>
#include <cstdlib>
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
      scope.allow_chosen(std::string(folder));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

[[noreturn]] void stop_start_up(const std::string &message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

} // namespace

void run(int argc, char **argv) {
  trace_startup("host started");
  // Started once the window is open, so it does not compete with the toolkit's and the web view's
  // set-up; the page asks for its large files a few hundred milliseconds later, decoded by then.
  std::jthread predecoding;
  const std::vector<std::string> args(argv, argv + argc);

  std::map<std::string, std::vector<Migration>> migrations;
  migrations.emplace(library_database_url, library_schema_migrations());

  ApplicationBuilder builder(shell_options(args));
  builder.service(make_dialog_service())
      .service(make_file_service())
      .service(make_sql_service(std::move(migrations)))
      .service(make_store_service())
      .service(make_http_service())
      .service(make_opener_service())
      .service(make_secret_service())
      .command_handler(dispatch_command)
      .manage(std::make_shared<PendingOpen>())
      .setup([args, &predecoding](Application &app) {
        predecoding = std::jthread([] { predecode_large_assets(interface_assets()); });
        capture_launch_file(args, app.state<PendingOpen>());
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
  admit_test_folders(app->file_scope());
  // A save cut short by a crash or a kill leaves its temporary file behind; nothing writes yet.
  remove_stale_partial_files(app->paths().books_dir());
  remove_stale_partial_files(app->paths().data_dir);
  app->run();
}

} // namespace tavro
