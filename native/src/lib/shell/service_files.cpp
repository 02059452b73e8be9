// The file service: the page reads files the user chose or dropped, by absolute path, and what lies
// in the program's own folders; any other path is refused as an operation outside the grants.
#include "application.hpp"
#include "lib/core/file_reads.hpp"
#include "lib/core/file_scope.hpp"
#include "lib/core/grants.hpp"
#include "lib/core/store_service.hpp"
#include "services.hpp"

#include <filesystem>

namespace tavro {
namespace {

std::string path_argument(const Json &args) {
  const auto found = args.find("path");
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Result<CommandValue> run_file_operation(const FileScope &scope, FileReads &reads,
                                        const std::string &operation, const Json &args) {
  const std::filesystem::path path = path_argument(args);
  if (path.empty())
    return fail("a file path is required");
  const bool admitted = operation == "mkdir" ? scope.may_make_folder(path) : scope.may_read(path);
  if (!admitted)
    return fail(denied_text("fs", operation));
  if (operation == "read_file") {
    auto bytes = read_and_record(path, reads);
    if (!bytes.ok())
      return fail(bytes.error());
    return CommandValue(std::move(bytes).value());
  }
  if (operation == "read_text_file") {
    auto bytes = read_file_contents(path);
    if (!bytes.ok())
      return fail(bytes.error());
    return CommandValue(Json(std::string(bytes.value().begin(), bytes.value().end())));
  }
  std::error_code error;
  if (operation == "exists")
    return CommandValue(Json(std::filesystem::exists(path, error)));
  if (operation == "read_dir") {
    Json entries = Json::array();
    for (const auto &entry : std::filesystem::directory_iterator(path, error)) {
      entries.push_back({{"name", entry.path().filename().string()},
                         {"isDirectory", entry.is_directory(error)},
                         {"isFile", entry.is_regular_file(error)},
                         {"isSymlink", entry.is_symlink(error)}});
    }
    if (error)
      return fail(error.message());
    return CommandValue(std::move(entries));
  }
  if (operation == "mkdir") {
    std::filesystem::create_directories(path, error);
    if (error)
      return fail(error.message());
    return CommandValue(Json());
  }
  return fail("unsupported file operation " + operation);
}

class FileBridge : public BridgeService {
public:
  std::string_view name() const override { return "fs"; }

  void call(Application &app, ServiceCall call) override {
    app.workers().submit(
        [&scope = app.file_scope(), &reads = app.file_reads(), call = std::move(call)]() mutable {
          call.reply(run_file_operation(scope, reads, call.operation, call.args));
        });
  }
};

} // namespace

std::unique_ptr<BridgeService> make_file_service() {
  return std::make_unique<FileBridge>();
}

} // namespace tavro
