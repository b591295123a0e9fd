// Writes FIT files byte by byte for the tests: definitions, data messages (normal or compressed
// timestamp headers, either byte order, developer fields) and a header and checksum that match.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fit_reader.h"

namespace talvenor::engine::testing {

// FIT times: seconds since 1989-12-31T00:00:00Z.
inline constexpr std::uint32_t kFitEpochUnix = 631065600;

// Degrees to the semicircles FIT stores positions in.
inline std::int32_t semicircles(double degrees) {
  return static_cast<std::int32_t>(degrees * (2147483648.0 / 180.0));
}

class FitBuilder {
 public:
  struct Field {
    std::uint8_t number;
    std::uint8_t width;  // 1, 2 or 4 bytes
  };

  // Defines a local message type; `developer_widths` adds developer fields of those sizes.
  FitBuilder& define(std::uint8_t local, std::uint16_t global, std::vector<Field> fields, bool big_endian = false,
                     std::vector<std::uint8_t> developer_widths = {}) {
    data_.push_back(static_cast<char>(0x40 | (developer_widths.empty() ? 0 : 0x20) | local));
    data_.push_back(0);
    data_.push_back(big_endian ? 1 : 0);
    put(global, 2, big_endian);
    data_.push_back(static_cast<char>(fields.size()));
    for (const Field& f : fields) {
      data_.push_back(static_cast<char>(f.number));
      data_.push_back(static_cast<char>(f.width));
      data_.push_back(static_cast<char>(f.width == 1 ? 0x02 : f.width == 2 ? 0x84 : 0x86));
    }
    if (!developer_widths.empty()) {
      data_.push_back(static_cast<char>(developer_widths.size()));
      for (std::size_t i = 0; i < developer_widths.size(); ++i) {
        data_.push_back(static_cast<char>(i));
        data_.push_back(static_cast<char>(developer_widths[i]));
        data_.push_back(0);
      }
    }
    Local& l = locals_[local];
    l.fields = std::move(fields);
    l.big_endian = big_endian;
    l.developer_bytes = 0;
    for (std::uint8_t w : developer_widths) l.developer_bytes += w;
    return *this;
  }

  // A data message of the local type with one value per defined field (developer fields: 0xAB).
  FitBuilder& message(std::uint8_t local, std::initializer_list<std::int64_t> values) {
    data_.push_back(static_cast<char>(local));
    return values_of(local, values);
  }

  // A data message with a compressed timestamp header (local types 0-3, time offset 0-31).
  FitBuilder& compressed(std::uint8_t local, std::uint8_t time_offset, std::initializer_list<std::int64_t> values) {
    data_.push_back(static_cast<char>(0x80 | (local << 5) | (time_offset & 0x1F)));
    return values_of(local, values);
  }

  // The whole file: a 14-byte header (with its own checksum) or a 12-byte one, the messages and
  // the file's checksum.
  std::string file(bool long_header = true) const {
    std::string out;
    out.push_back(static_cast<char>(long_header ? 14 : 12));
    out.push_back(0x20);  // protocol 2.0
    out += std::string("\x08\x08", 2);  // profile 20.56
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((data_.size() >> (8 * i)) & 0xFF));
    out += ".FIT";
    if (long_header) {
      const std::uint16_t crc = fit_crc(out);
      out.push_back(static_cast<char>(crc & 0xFF));
      out.push_back(static_cast<char>(crc >> 8));
    }
    out += data_;
    const std::uint16_t crc = fit_crc(out);
    out.push_back(static_cast<char>(crc & 0xFF));
    out.push_back(static_cast<char>(crc >> 8));
    return out;
  }

 private:
  struct Local {
    std::vector<Field> fields;
    bool big_endian = false;
    std::size_t developer_bytes = 0;
  };

  void put(std::uint64_t value, std::size_t width, bool big_endian) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (big_endian ? width - 1 - i : i);
      data_.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  }

  FitBuilder& values_of(std::uint8_t local, std::initializer_list<std::int64_t> values) {
    const Local& l = locals_[local];
    auto value = values.begin();
    for (const Field& f : l.fields) put(static_cast<std::uint64_t>(*value++), f.width, l.big_endian);
    data_.append(l.developer_bytes, '\xAB');
    return *this;
  }

  std::string data_;
  Local locals_[16];
};

}  // namespace talvenor::engine::testing
