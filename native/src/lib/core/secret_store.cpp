#include "secret_store.hpp"

#include "identity.hpp"

#include <libsecret/secret.h>
#include <memory>

namespace tavro {
namespace {

// Our secrets are found by the application identifier (the schema's name, which libsecret stores as
// an attribute too) and the secret's own name.
const SecretSchema &tavro_schema() {
  static const std::string schema_name(identity::identifier);
  static const SecretSchema schema = {
      schema_name.c_str(),
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return schema;
}

Failure keyring_failure(const GError *error) {
  return fail(std::string("The desktop keyring is not available: ") +
              (error && error->message ? error->message : "unknown error"));
}

// The C interface ends texts at the first NUL; a name or value holding one would be cut short silently.
bool holds_nul(const std::string &text) {
  return text.find('\0') != std::string::npos;
}

struct SecretPasswordDeleter {
  void operator()(gchar *password) const { secret_password_free(password); }
};

} // namespace

Result<std::optional<std::string>> secret_get(const std::string &name) {
  if (holds_nul(name))
    return fail("A secret's name cannot hold the NUL character");
  g_autoptr(GError) error = nullptr;
  // secret_password_free wipes the memory before it lets it go.
  std::unique_ptr<gchar, SecretPasswordDeleter> password(
      secret_password_lookup_sync(&tavro_schema(), nullptr, &error, "name", name.c_str(), nullptr));
  if (error)
    return keyring_failure(error);
  if (!password)
    return std::optional<std::string>();
  return std::optional<std::string>(password.get());
}

Result<void> secret_set(const std::string &name, const std::string &value) {
  if (holds_nul(name) || holds_nul(value))
    return fail("A secret's name and value cannot hold the NUL character");
  g_autoptr(GError) error = nullptr;
  const std::string label = std::string(identity::product_name) + ": " + name;
  if (!secret_password_store_sync(&tavro_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                  nullptr, &error, "name", name.c_str(), nullptr))
    return keyring_failure(error);
  return {};
}

Result<void> secret_delete(const std::string &name) {
  if (holds_nul(name))
    return fail("A secret's name cannot hold the NUL character");
  g_autoptr(GError) error = nullptr;
  // Answers false without an error when there was nothing to remove.
  secret_password_clear_sync(&tavro_schema(), nullptr, &error, "name", name.c_str(), nullptr);
  if (error)
    return keyring_failure(error);
  return {};
}

} // namespace tavro
