#include "print_files.hpp"

namespace tavro {

Result<void> print_open(const CommandHost &, const std::string &, const Bytes &) {
  return fail("Printing is not available in this build");
}

Result<void> print_open_stored(const CommandHost &, const std::string &, const std::string &) {
  return fail("Printing is not available in this build");
}

} // namespace tavro
