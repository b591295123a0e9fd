#include "text_encoding.h"

#include <algorithm>
#include <cstddef>

namespace talvenor::engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// windows-1252 0x80-0x9F; undefined positions map to their C1 control as browsers do.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t iso8859_15(unsigned char b) {
  switch (b) {
    case 0xA4:
      return 0x20AC;
    case 0xA6:
      return 0x0160;
    case 0xA8:
      return 0x0161;
    case 0xB4:
      return 0x017D;
    case 0xB8:
      return 0x017E;
    case 0xBC:
      return 0x0152;
    case 0xBD:
      return 0x0153;
    case 0xBE:
      return 0x0178;
    default:
      return b;
  }
}

bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Converts UTF-16 code units (two bytes each, in the given order) to UTF-8.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() / 2 + bytes.size() / 8);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    return big_endian ? (char32_t{p[2 * i]} << 8) | p[2 * i + 1] : (char32_t{p[2 * i + 1]} << 8) | p[2 * i];
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    // A document cut inside a surrogate pair ends before the pair: the XML reader then reports
    // the early end rather than a stray character.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 == units) break;
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
               unit(i + 1) <= 0xDFFF) {
      append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else {
      append_code_point(out, u);  // a lone surrogate becomes U+FFFD there
    }
  }
  return out;  // a last odd byte is half a character cut off: dropped, as is a cut pair above
}

// Lower-case letters and digits of an encoding name: "ISO_8859-1" and "iso88591" compare equal.
std::string normalized_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

// The value of the encoding pseudo-attribute of an XML declaration at the start of `text`.
std::string_view declared_encoding(std::string_view text) {
  if (!text.starts_with("<?xml")) return {};
  const std::size_t close = text.substr(0, 1024).find("?>");
  if (close == std::string_view::npos) return {};
  const std::string_view decl = text.substr(0, close);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < decl.size() && is_xml_space(decl[at])) ++at;
  if (at >= decl.size() || decl[at] != '=') return {};
  ++at;
  while (at < decl.size() && is_xml_space(decl[at])) ++at;
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
  const char quote = decl[at++];
  const std::size_t stop = decl.find(quote, at);
  if (stop == std::string_view::npos) return {};
  return decl.substr(at, stop - at);
}

}  // namespace

PreparedDocument::PreparedDocument(std::string_view bytes) : original_(bytes) {
  const auto byte = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
  };
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    original_ = bytes.substr(3);
    return;
  }
  const bool le_mark = byte(0) == 0xFF && byte(1) == 0xFE;
  const bool be_mark = byte(0) == 0xFE && byte(1) == 0xFF;
  if (le_mark || be_mark) {
    storage_ = utf16_to_utf8(bytes.substr(2), be_mark);
    transcoded_ = true;
    return;
  }
  // "<?" in UTF-16 without a byte order mark.
  if ((byte(0) == '<' && byte(1) == 0 && byte(2) == '?' && byte(3) == 0) ||
      (byte(0) == 0 && byte(1) == '<' && byte(2) == 0 && byte(3) == '?')) {
    storage_ = utf16_to_utf8(bytes, byte(0) == 0);
    transcoded_ = true;
    return;
  }
  const std::string_view declared = declared_encoding(bytes);
  if (declared.empty()) return;
  const std::string name = normalized_name(declared);
  if (name == "utf8" || name == "usascii" || name == "ascii" || name.starts_with("utf16") || name == "ucs2") {
    // A UTF-16 label on a document that is not UTF-16 (no mark, single-byte "<?") is a wrong label.
    return;
  }
  if (name == "iso88591" || name == "latin1" || name == "l1" || name == "isoir100" || name == "cp819" ||
      name == "ibm819" || name == "windows1252" || name == "cp1252" || name == "xcp1252") {
    encoding_ = TextEncoding::kWindows1252;
    return;
  }
  if (name == "iso885915" || name == "latin9" || name == "l9") {
    encoding_ = TextEncoding::kIso8859_15;
    return;
  }
  unsupported_ = std::string(declared.substr(0, 40));
}

void append_code_point(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void append_utf8(std::string& out, std::string_view bytes, TextEncoding encoding) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end) {
    // Runs of ASCII are copied as they are, whatever the encoding.
    const auto* ascii_end = std::find_if(p, end, [](unsigned char b) { return b >= 0x80; });
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(ascii_end - p));
    p = ascii_end;
    if (p == end) break;
    const unsigned char b = *p;
    if (encoding == TextEncoding::kWindows1252) {
      append_code_point(out, b < 0xA0 ? char32_t{kWindows1252High[b - 0x80]} : char32_t{b});
      ++p;
      continue;
    }
    if (encoding == TextEncoding::kIso8859_15) {
      append_code_point(out, iso8859_15(b));
      ++p;
      continue;
    }
    // UTF-8: copy a well-formed sequence (no overlongs, surrogates or values past U+10FFFF),
    // else replace the maximal invalid prefix's first byte with U+FFFD.
    std::size_t length = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF)
      length = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
      length = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
      length = 4, cp = b & 0x07;
    bool valid = length != 0 && static_cast<std::size_t>(end - p) >= length;
    for (std::size_t i = 1; valid && i < length; ++i) {
      valid = (p[i] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (valid) {
      valid = !(length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
              !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    }
    if (valid) {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    } else {
      append_code_point(out, kReplacement);
      ++p;
    }
  }
}

}  // namespace talvenor::engine
