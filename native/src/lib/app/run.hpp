#pragma once

namespace tavro {

// Assembles, builds and runs the application; returns when the window has closed. Start-up failures
// end the process with status 101.
void run(int argc, char **argv);

} // namespace tavro
