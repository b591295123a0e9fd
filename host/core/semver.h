// Semantic versions ("MAJOR.MINOR.PATCH" with optional pre-release and build parts), parsed once
// from the build-time version string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the leading '-'
  std::string build;        // without the leading '+'

  std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses text such as "0.7.3" or "1.0.0-rc.1+abc". Returns nothing when the text is not a
// semantic version (missing parts, leading zeros, stray characters, numbers that overflow).
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace talvenor
