// The services that keep the page's data on the host: SQL over SQLite and the key-value store files.
#include "application.hpp"
#include "lib/core/start_notices.hpp"
#include "lib/core/store_service.hpp"
#include "services.hpp"

#include <exception>
#include <mutex>

namespace tavro {
namespace {

class SqlBridge : public BridgeService {
public:
  explicit SqlBridge(std::map<std::string, std::vector<Migration>> migrations)
      : migrations_(std::move(migrations)) {}

  std::string_view name() const override { return "sql"; }

  void call(Application &app, ServiceCall call) override {
    SqlService &sql = service(app);
    app.workers().submit([&sql, call = std::move(call)]() mutable {
      Result<CommandValue> answer = fail("");
      try {
        answer = sql.answer(call.operation, call.args);
      } catch (const std::exception &error) {
        answer = fail(error.what());
      }
      call.reply(std::move(answer));
    });
  }

private:
  // Opened on first use, so that start-up costs nothing; migrations run when the page loads a database.
  SqlService &service(Application &app) {
    std::call_once(created_,
                   [&] { sql_ = std::make_unique<SqlService>(app.paths().config_dir, migrations_); });
    return *sql_;
  }

  std::map<std::string, std::vector<Migration>> migrations_;
  std::once_flag created_;
  std::unique_ptr<SqlService> sql_;
};

class StoreBridge : public BridgeService {
public:
  std::string_view name() const override { return "store"; }

  void call(Application &app, ServiceCall call) override {
    if (!store_)
      store_ = std::make_unique<StoreService>(
          app.paths().data_dir, [&app](std::function<void()> task) { app.workers().submit(std::move(task)); },
          [&notices = app.state<StartNotices>()](const std::string &name, const std::string &kept) {
            notices.add("The file " + name +
                        " was damaged and could not be read. The damaged copy is kept as " + kept + ".");
          });
    // The store service applies calls in the order they were issued, whichever worker runs them.
    store_->call(std::move(call.operation), std::move(call.args), std::move(call.reply));
  }

private:
  std::unique_ptr<StoreService> store_; // created and used on the GUI thread only
};

} // namespace

std::unique_ptr<BridgeService> make_sql_service(std::map<std::string, std::vector<Migration>> migrations) {
  return std::make_unique<SqlBridge>(std::move(migrations));
}

std::unique_ptr<BridgeService> make_store_service() {
  return std::make_unique<StoreBridge>();
}

} // namespace tavro
