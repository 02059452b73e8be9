// The display text of an operating-system error, in the one form the page shows everywhere:
// the system's message, a blank, and the error number after the words "os error" in parentheses.
#pragma once

#include <string>

namespace tavro {

// For example system_error_text(ENOENT) is "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// The same for the calling thread's current errno.
std::string last_system_error_text();

} // namespace tavro
