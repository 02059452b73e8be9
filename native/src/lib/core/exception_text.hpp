// The text a failure caught as an exception is answered with.
#pragma once

#include <exception>
#include <string>

namespace tavro {

// The exception's own message; "out of memory" for a failed allocation, "unknown error" for
// anything thrown that is not a std::exception.
std::string exception_text(std::exception_ptr thrown);

} // namespace tavro
