// The fixture files under engine/tests/fixtures, shared by the native tests and the page's tests
// of the WebAssembly build.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvenor::engine::testing {

inline std::string fixture_path(std::string_view name) {
  return std::string(TALVENOR_FIXTURE_DIR) + "/" + std::string(name);
}

inline std::string read_fixture(std::string_view name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + std::string(name));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace talvenor::engine::testing
