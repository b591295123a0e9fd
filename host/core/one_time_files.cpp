/*
 * Produces unguessable, one-read addresses for handed files. random_token() fills 16 bytes from
 * getrandom, offer() appends their hex form to kPrefix, and take() removes the entry it returns.
 */
#include "one_time_files.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace talvenor {

std::string random_token() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, or be interrupted by a signal; the loop retries
  // until all 16 bytes are filled.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (std::uint8_t byte : bytes) {
    // High nibble first, so byte 0xA5 becomes "a5"; 16 bytes give 32 characters.
    token += kHex[byte >> 4];
    token += kHex[byte & 0xF];
  }
  return token;
}

std::string OneTimeFiles::offer(std::filesystem::path path) {
  std::string address = std::string(kPrefix) + random_token();
  offers_.emplace(address, std::move(path));
  return address;
}

std::optional<std::filesystem::path> OneTimeFiles::take(std::string_view address_path) {
  // The transparent comparator lets a string_view be looked up without building a std::string.
  auto offer = offers_.find(address_path);
  if (offer == offers_.end()) return std::nullopt;
  std::filesystem::path path = std::move(offer->second);
  offers_.erase(offer);
  return path;
}

}  // namespace talvenor
