// Talvenor's entry point: build the application context, open the main window (or hand the
// files to the one already open), run until it closes. Reads the files to open, --help and
// --version from the command line, and no variable of its own.
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "gtk_host.h"

int main(int argc, char** argv) {
  talvenor::ContextResult built = talvenor::build_app_context_on_large_stack();
  if (!built.context) {
    std::fprintf(stderr, "talvenor: %s\n", built.error.c_str());
    return talvenor::gtk::kStartupFailure;
  }
  return talvenor::gtk::run_host(*built.context, {}, std::vector<std::string>(argv + 1, argv + argc));
}
