/*
 * Rethrows the stored exception so that catch clauses can sort it; bad_alloc derives from
 * std::exception and so must come first.
 */
#include "exception_text.hpp"

#include <new>

namespace tavro {

std::string exception_text(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc &) {
    return "out of memory";
  } catch (const std::exception &error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

} // namespace tavro
