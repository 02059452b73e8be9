// Shows a file in its folder, selected, the way GTK programs on a Linux desktop do: first the
// file manager's own D-Bus call (org.freedesktop.FileManager1 ShowItems on the session bus, which
// Nautilus, Nemo, Caja, Thunar and Dolphin answer), and when no file manager answers it, the folder
// opened with the desktop's default application for folders.
#pragma once

#include "result.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace tavro {

// Fails with a text saying what stopped it: no file at `path` (an absolute path), or neither way
// worked (the folder's launch error then closes the text).
Result<void> reveal_in_folder(const std::filesystem::path &path,
                              std::chrono::milliseconds bus_timeout = std::chrono::seconds(10));

// The file: URI of an absolute path, as the file manager and the desktop take it.
std::string file_uri(const std::filesystem::path &path);

} // namespace tavro
