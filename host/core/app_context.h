// The application context: everything fixed at build time that the host needs to open its one
// window and serve the page. Built once at start, read-only afterwards.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.h"
#include "link_policy.h"
#include "permissions.h"
#include "semver.h"

namespace talvenor {

inline constexpr std::string_view kOpenOperation = "opener.open";
// How a download that the page started has ended: saved (with the file's name), cancelled or
// failed (with the reason).
inline constexpr std::string_view kDownloadOutcomeOperation = "downloads.outcome";
// How many processors the machine gives the application. The web view rounds the number it tells
// pages (navigator.hardwareConcurrency says 4 on two processors), and the page sizes its pool of
// intake workers by it: workers beyond the processors slow the intake down.
inline constexpr std::string_view kProcessorsOperation = "system.processors";
// Files the user handed the application (dropped on the window, opened with it, a folder chosen
// through "files.chooseFolder"): the batches waiting for the page, each file under a one-time
// address (one_time_files.h); "files.stop" stops the walk of folders under way.
inline constexpr std::string_view kTakeFilesOperation = "files.take";
inline constexpr std::string_view kStopWalkOperation = "files.stop";
inline constexpr std::string_view kChooseFolderOperation = "files.chooseFolder";
// The window around the page, for the page's keys: close it (quit), full screen on or off, and
// page zoom a step in, out or back to 100 % (one argument: "in", "out", "reset").
inline constexpr std::string_view kCloseWindowOperation = "window.close";
inline constexpr std::string_view kFullscreenOperation = "window.toggleFullscreen";
inline constexpr std::string_view kZoomOperation = "window.zoom";

struct WindowSettings {
  std::string label = "main";
  std::string title = "Talvenor";
  std::string start_page = "index.html";
  int width = 1400;
  int height = 900;
  int min_width = 900;
  int min_height = 600;
  std::string background;  // the page's background colour (#rrggbb), painted before the page draws
  bool resizable = true;
  bool decorated = true;
  bool centred = true;
};

// Where a start-up script runs. kPage: beside the page's own scripts, which can call what it
// defines. kHost: in the host's isolated script world, which shares the document but none of the
// page's script objects; only this world can post messages to the host.
enum class ScriptWorld { kPage, kHost };

// The name of the host's isolated script world.
inline constexpr std::string_view kHostScriptWorld = "talvenor-host";

// A script the web view runs in the main frame's document of the page origin before the
// document's own scripts.
struct StartupScript {
  std::string_view name;
  std::string_view source;
  ScriptWorld world = ScriptWorld::kPage;
};

struct AppContext {
  std::string name;
  SemVer version;
  std::string identifier;  // reverse-domain; names the per-user data and cache folders
  std::string description;
  std::string authors;
  std::string homepage;  // the project's address
  std::string scheme;  // the page origin is scheme + "://" + host
  std::string host;
  WindowSettings main_window;
  PermissionTable permissions;
  LinkPolicy link_policy;
  std::vector<StartupScript> startup_scripts;
  std::vector<std::string_view> window_icons;  // PNG files of the application icon, one per size
  // Outside addresses (URL patterns) whose answers the page may read despite lacking CORS
  // headers: only the services the page must reach.
  std::vector<std::string> cors_allowlist;
  const AssetTable* assets = nullptr;

  std::string origin() const { return scheme + "://" + host; }
  std::string start_uri() const { return origin() + "/" + main_window.start_page; }
  // What the web view appends to its user agent after "name/version", so that the tile servers
  // and Overpass, which refuse anonymous agents, can tell who asks and where to find the project.
  std::string agent_comment() const { return "(+" + homepage + ")"; }
};

struct ContextResult {
  std::optional<AppContext> context;
  std::string error;
};

// Builds the context from the build-time settings, the embedded asset table and scripts.
ContextResult build_app_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. On failure
// the error says which step failed ("unable to create thread with 8MiB stack: ..." or the
// context's own error).
ContextResult build_app_context_on_large_stack();

// The start-up scripts and the application icon's PNG files compiled into the executable.
std::span<const StartupScript> embedded_startup_scripts();
std::span<const std::string_view> embedded_window_icons();

}  // namespace talvenor
