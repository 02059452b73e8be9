#include "system_error_text.hpp"

#include <cerrno>
#include <cstring>

namespace tavro {

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer; it never fails.
  const char *message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_system_error_text() {
  return system_error_text(errno);
}

} // namespace tavro
