// The document named on the command line: remembered at start-up and handed to the page once, when
// the page asks for it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

// The event by which a file handed over by a later start reaches the page once it has taken its
// launch file: {path}.
inline constexpr const char *handed_file_event = "tavro://open-file";

// One per process. The set-up step fills it at most once, before the page can send its first call;
// files handed over by later starts before the page has asked wait behind it, in the order they
// came. The page's first take empties it for good.
class PendingOpen {
public:
  // The launch file; replaces any remembered launch file (files handed over stay behind it).
  void set(std::string path);
  // A file handed over by a later start: kept, behind the launch file and the files handed before
  // it, while the page has not asked yet (true); false once the page has taken its launch file,
  // when the caller hands it to the page itself.
  bool hand_over(std::string path);
  // The first waiting file (the launch file, else the first file handed over) the first time,
  // nothing on every later call. The files behind it wait for `take_handed`.
  std::optional<std::string> take();
  // The files handed over before the take that did not come out of it, in order, once.
  std::vector<std::string> take_handed();
  // Whether the page has asked for the launch file yet.
  bool taken();

private:
  std::mutex mutex_;
  std::optional<std::string> path_;
  std::vector<std::string> handed_;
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
