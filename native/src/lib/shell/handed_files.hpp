#pragma once

#include <string>

namespace tavro {

class Application;

// A later start of the program on this profile handed over `path` (absolute; empty when it was given
// no file): the window comes forward, and the file opens as a launch file would. Before the page has
// asked for its launch file, the file waits behind it (and behind the files handed over before it);
// afterwards it goes to the page as an event. GUI thread only.
void receive_handed_file(Application &app, const std::string &path);

} // namespace tavro
