/*
 * Builds the host's application context from build-time settings, and can do so on a thread of its
 * own. build_app_context checks the version, compiles the link policy and looks for a readable
 * start page, in that order. It then grants the main window its operations and assembles the
 * context. build_app_context_on_large_stack runs the same builder on a new thread with an 8 MiB
 * stack, waits for it, and prefixes any failure with what failed.
 */
#include "app_context.h"

#include <pthread.h>

#include <cstring>

#include "build_config.h"

namespace talvenor {

ContextResult build_app_context() {
  auto version = parse_semver(build_config::kVersion);
  // Each check returns at its first failure with no context and an error naming that step; later
  // steps do not run.
  if (!version)
    return {std::nullopt,
            "the version \"" + std::string(build_config::kVersion) + "\" is not a semantic version"};
  auto link_policy = LinkPolicy::compile();
  if (!link_policy) return {std::nullopt, "the address pattern does not compile"};
  const AssetTable& assets = embedded_assets();
  if (!assets.read("/index.html")) return {std::nullopt, "the asset table holds no readable start page"};

  const std::string scheme = "talvenor";
  const std::string host = "localhost";
  // Permissions are keyed by the page origin, the same scheme + "://" + host that
  // AppContext::origin() builds.
  PermissionTable permissions(scheme + "://" + host);
  WindowSettings window{.background = std::string(build_config::kThemeBackground)};
  // Every grant goes to the main window's label, "main" unless WindowSettings says otherwise.
  permissions.grant(window.label, std::string(kOpenOperation));
  permissions.grant(window.label, std::string(kDownloadOutcomeOperation));
  permissions.grant(window.label, std::string(kProcessorsOperation));
  for (std::string_view files : {kTakeFilesOperation, kStopWalkOperation, kChooseFolderOperation})
    permissions.grant(window.label, std::string(files));
  for (std::string_view operation : {kCloseWindowOperation, kFullscreenOperation, kZoomOperation})
    permissions.grant(window.label, std::string(operation));

  auto scripts = embedded_startup_scripts();
  auto icons = embedded_window_icons();
  return {AppContext{
              .name = std::string(build_config::kName),
              .version = *version,
              .identifier = std::string(build_config::kIdentifier),
              .description = std::string(build_config::kDescription),
              .authors = std::string(build_config::kAuthors),
              .homepage = std::string(build_config::kHomepage),
              .scheme = scheme,
              .host = host,
              .main_window = window,
              .permissions = std::move(permissions),
              .link_policy = std::move(*link_policy),
              .startup_scripts = {scripts.begin(), scripts.end()},
              .window_icons = {icons.begin(), icons.end()},
              .cors_allowlist = {"https://overpass-api.de/*", "https://overpass.private.coffee/*",
                                 "https://api.komoot.de/*"},
              .assets = &assets,
          },
          {}};
}

namespace {

void* build_on_thread(void* out) {
  *static_cast<ContextResult*>(out) = build_app_context();
  return nullptr;
}

}  // namespace

ContextResult build_app_context_on_large_stack() {
  constexpr std::size_t kStackSize = 8 * 1024 * 1024;
  // The thread writes result, and it is read only after pthread_join, which orders that write
  // before the read.
  ContextResult result;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, kStackSize);
  pthread_t thread;
  // The thread is created only if the stack size was accepted, so rc carries either failure to the
  // message.
  if (rc == 0) rc = pthread_create(&thread, &attributes, build_on_thread, &result);
  pthread_attr_destroy(&attributes);
  if (rc != 0)
    return {std::nullopt, std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc)};
  pthread_join(thread, nullptr);
  // Only the builder's own error gets this prefix; a thread that could not be created has already
  // returned its own message.
  if (!result.context)
    result.error = "the generated application context failed during creation: " + result.error;
  return result;
}

}  // namespace talvenor
