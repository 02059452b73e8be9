#include "test_hooks.hpp"

#include "json.hpp"

#include <cmath>
#include <cstdlib>
#include <glib.h>
#include <string_view>

namespace tavro {
namespace {

std::string read_only_global(const char *name, const std::string &value) {
  return std::string("Object.defineProperty(window, '") + name + "', { value: " + value +
         ", writable: false, configurable: false, enumerable: false });";
}

} // namespace

std::optional<double> parse_test_time_scale(const std::string &text) {
  if (text.empty())
    return std::nullopt;
  bool dot = false;
  bool digit = false;
  for (char c : text) {
    if (c == '.' && !dot)
      dot = true;
    else if (c >= '0' && c <= '9')
      digit = true;
    else
      return std::nullopt;
  }
  if (!digit)
    return std::nullopt;
  // Read the same whatever the user's locale writes as its decimal mark.
  const double scale = g_ascii_strtod(text.c_str(), nullptr);
  if (!std::isfinite(scale) || scale <= 0.0 || scale > 1.0)
    return std::nullopt;
  return scale;
}

std::string test_hooks_page_script() {
  std::string script;
  const char *unsanitized = std::getenv("TAVRO_TEST_UNSANITIZED_SECTIONS");
  if (unsanitized && std::string_view(unsanitized) == "1")
    script += read_only_global("__TAVRO_TEST_UNSANITIZED_SECTIONS__", "true");
  // Always defined, 1 unless the environment names a usable factor, so that no page script can
  // define it in its place.
  double scale = 1.0;
  if (const char *setting = std::getenv(test_time_scale_variable))
    scale = parse_test_time_scale(setting).value_or(1.0);
  script += read_only_global("__TAVRO_TEST_TIME_SCALE__", Json(scale).dump());
  return script;
}

} // namespace tavro
