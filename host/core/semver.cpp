/*
 * Parses a semantic version in three steps: the build part is split off at the first '+', then the
 * pre-release part at the first '-' of what is left, and then exactly three dot-separated numbers
 * are read. to_string joins the parts back in the same order, leaving out empty ones.
 */
#include "semver.h"

#include <charconv>

namespace talvenor {
namespace {

// One numeric identifier: digits only, no leading zero unless it is "0".
std::optional<std::uint64_t> parse_number(std::string_view part) {
  // A leading zero rejects "01" but not "0"; from_chars rejects a sign, any non-digit and a value
  // beyond the uint64 range.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  // Starting as if a dot had just been seen rejects a leading dot, ending on one rejects a
  // trailing dot, and two dots in a row fail inside the loop.
  bool previous_dot = true;
  for (char c : text) {
    if (c == '.') {
      if (previous_dot) return false;
      previous_dot = true;
      continue;
    }
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
    previous_dot = false;
  }
  return !previous_dot;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // The build part goes first because it may itself hold a '-' ("1.0.0+a-b"), which would
  // otherwise be taken as the start of a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  // Example "1.0.0-rc.1+abc": the build is "abc", the pre-release is "rc.1" and "1.0.0" is left
  // for the numbers.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    text = last ? std::string_view{} : text.substr(dot + 1);
  }
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace talvenor
