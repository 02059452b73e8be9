#include "test_hooks.hpp"

#include <cstdlib>
#include <string_view>

namespace tavro {

std::string test_hooks_page_script() {
  const char *value = std::getenv("TAVRO_TEST_UNSANITIZED_SECTIONS");
  if (!value || std::string_view(value) != "1")
    return {};
  return "Object.defineProperty(window, '__TAVRO_TEST_UNSANITIZED_SECTIONS__', "
         "{ value: true, writable: false, configurable: false, enumerable: false });";
}

} // namespace tavro
