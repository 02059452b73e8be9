/*
 * Hands the arguments to the application and exits with 0 afterwards.
 */
#include "lib/app/run.hpp"

int main(int argc, char **argv) {
  tavro::run(argc, argv);
  return 0;
}
