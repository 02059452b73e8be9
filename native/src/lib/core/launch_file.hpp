// The document named on the command line: remembered at start-up and handed to the page once, when
// the page asks for it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

// One per process. The set-up step fills it at most once, before the page can send its first call;
// the page's first take empties it for good.
class PendingOpen {
public:
  // Replaces any remembered path.
  void set(std::string path);
  // The remembered path the first time, nothing on every later call.
  std::optional<std::string> take();
  // Whether the page has asked for the launch file yet.
  bool taken();

private:
  std::mutex mutex_;
  std::optional<std::string> path_;
  bool taken_ = false;
};

// The file name extensions a launch argument may end with (after a dot), in the order they are tried.
inline constexpr const char *open_with_extensions[] = {"pdf",  "epub", "txt", "md",   "doc",
                                                       "docx", "mobi", "azw", "azw3", "fb2",
                                                       "cbz",  "html", "htm", "tvb",  "tavro"};

// Whether one command-line argument names a document the reader may be asked to open: its name ends,
// ignoring case, with a dot and one of the extensions above. Nothing is looked up on disk.
bool names_openable_document(const std::string &argument);

// The set-up step: scans the process's arguments (`args` as main received them, the program's own path
// first, which is skipped) and remembers the first one that names an openable document. Later
// arguments are not looked at. Never fails.
// A relative argument is joined to `working_dir`, the folder the program was started in, since the
// page reads files by absolute path only (`tavro book.epub` in a shell); otherwise, and when
// `working_dir` is empty, the argument is kept exactly as it was passed.
void capture_launch_file(const std::vector<std::string> &args, PendingOpen &pending,
                         const std::filesystem::path &working_dir = {});

} // namespace tavro
