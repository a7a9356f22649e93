// pellix: the Pellix client with its applets.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"

// Gives 2 for options that don't parse, 0 for help, 1 when an exception ends the program, and
// otherwise what run() returns.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = pellix::client::parse_options(args, error);
  if (!options) {
    std::fprintf(stderr, "pellix: %s\n\n%s", error.c_str(), pellix::client::usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(pellix::client::usage().c_str(), stdout);
    return 0;
  }
  // Set before the Program exists, which works because request_quit is static.
  std::signal(SIGTERM, [](int) { pellix::client::Program::request_quit(); });
  std::signal(SIGINT, [](int) { pellix::client::Program::request_quit(); });
  try {
    // Built inside the try, so a failure while starting is reported like one while running.
    pellix::client::Program program(*options);
    return program.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellix: %s\n", e.what());
    return 1;
  }
}
