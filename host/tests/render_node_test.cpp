// Finding a GPU's render node among the DRM devices.
#include "render_node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace talvenor {
namespace {

namespace fs = std::filesystem;

// The root folder's name carries GoogleTest's random seed, so runs with different seeds each get
// their own folder under the temporary directory.
TEST(RenderNode, FoundOnlyWhereARenderDeviceIs) {
  const fs::path root = fs::temp_directory_path() / ("talvenor-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  struct Case {
    const char* what;
    std::initializer_list<const char*> devices;
    bool found;
  };
  const Case cases[] = {
      {"a GPU", {"card0", "renderD128"}, true},
      {"a render node alone", {"renderD129"}, true},
      {"a display controller without rendering", {"card0"}, false},
      {"an empty folder", {}, false},
  };
  for (const Case& c : cases) {
    const fs::path dri = root / c.what;
    fs::create_directories(dri);
    // Each device is an ordinary one-byte file, so only the names present decide the outcome: a
    // renderD file is found with or without card0, and card0 alone is not.
    for (const char* device : c.devices) std::ofstream(dri / device).put('\0');
    EXPECT_EQ(has_render_node(dri), c.found) << c.what;
  }
  // A folder that does not exist gives false rather than an error.
  EXPECT_FALSE(has_render_node(root / "no such folder"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace talvenor
