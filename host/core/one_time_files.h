// Files the user handed the application (dropped, chosen as a folder, opened with it), offered
// to the page under addresses of the page's own origin that cannot be guessed and that read
// once: each offer is a random 128-bit token from the system's secure random source, and
// taking it removes it. Nothing but an offered path is ever served, and a guessed or used
// address is refused. Portable apart from the random source (getrandom).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

class OneTimeFiles {
 public:
  // The address path under which offered files are served: kPrefix + token.
  static constexpr std::string_view kPrefix = "/handed/";

  // Offers `path`; returns the address path the page reads it from. Throws std::system_error
  // when the system gives no random bytes.
  std::string offer(std::filesystem::path path);

  // The path offered under `address_path`, now withdrawn; nothing for any other address.
  std::optional<std::filesystem::path> take(std::string_view address_path);

  // Whether `address_path` is in the offered files' part of the origin (offered or not).
  static bool is_handed_address(std::string_view address_path) { return address_path.starts_with(kPrefix); }

  // Withdraws every offer (the page that was told them is gone).
  void clear() { offers_.clear(); }
  std::size_t size() const { return offers_.size(); }

 private:
  std::map<std::string, std::filesystem::path, std::less<>> offers_;
};

// 128 random bits from the system's secure random source, as 32 lower-case hex digits.
std::string random_token();

}  // namespace talvenor
