// The fixture of the SQL service's tests: a fresh configuration folder for each test, a service
// with the library's migrations (or others), and reading helpers.
#pragma once

#include "lib/core/sql_service.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavro::testing {

namespace fs = std::filesystem;

inline constexpr const char *library_db = "sqlite:tavro.db";

// The library database with no migrations of its own: the service opens the file as it is.
inline const std::map<std::string, std::vector<Migration>> no_schema = {{library_db, {}}};

class Sql : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavro-sql-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ / "config" / "com.example";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<SqlService> service(std::vector<Migration> migrations = library_schema_migrations()) {
    return std::make_unique<SqlService>(
        config_, std::map<std::string, std::vector<Migration>>{{library_db, std::move(migrations)}});
  }

  static Json rows(SqlService &sql, const std::string &query, const Json &values = Json::array()) {
    auto selected = sql.select(library_db, query, values);
    EXPECT_TRUE(selected.ok()) << query << ": " << (selected.ok() ? "" : selected.error());
    return selected.ok() ? selected.value() : Json::array();
  }

  static std::vector<std::string> column_names(SqlService &sql, const std::string &table) {
    std::vector<std::string> names;
    for (const Json &row :
         rows(sql, "SELECT name FROM pragma_table_info(?) ORDER BY cid", Json::array({table})))
      names.push_back(row["name"]);
    return names;
  }

  static std::vector<std::int64_t> recorded_versions(SqlService &sql) {
    std::vector<std::int64_t> versions;
    for (const Json &row :
         rows(sql, "SELECT version FROM _tavro_migrations WHERE success = 1 ORDER BY version"))
      versions.push_back(row["version"]);
    return versions;
  }

  fs::path root_, config_;
};

} // namespace tavro::testing
