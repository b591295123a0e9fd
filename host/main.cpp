// Talvenor's entry point: build the application context, open the main window, run until it
// closes. Reads no argument and no variable of its own.
#include <cstdio>

#include "app_context.h"
#include "gtk_host.h"

int main() {
  talvenor::ContextResult built = talvenor::build_app_context_on_large_stack();
  if (!built.context) {
    std::fprintf(stderr, "talvenor: %s\n", built.error.c_str());
    return talvenor::gtk::kStartupFailure;
  }
  return talvenor::gtk::run_host(*built.context);
}
