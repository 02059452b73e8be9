// Open-dialog filters match extensions whatever their case: GTK's glob patterns compare
// case-sensitively, so each extension becomes a pattern such as "*.[pP][dD][fF]".
#pragma once

#include <string>

namespace tavro {

std::string case_insensitive_glob(const std::string &extension);

} // namespace tavro
