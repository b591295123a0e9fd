/*
 * Tests the text layer beneath the XML reader. PreparedDocument takes raw bytes and finds the
 * encoding from a byte-order mark, from the byte pattern of UTF-16 without one, or from the XML
 * declaration. It gives the scanner its text, together with the encoding that any single-byte
 * content still needs. append_utf8 then converts bytes of a given encoding to UTF-8, replacing
 * invalid input with U+FFFD, and append_code_point encodes one code point. The utf16 helper builds
 * UTF-16 inputs from char16_t strings.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace talvenor::engine {
namespace {

// UTF-16 bytes of a UTF-8 string (ASCII and the few letters the cases use), with a mark.
std::string utf16(std::u16string_view text, bool big_endian, bool mark = true) {
  std::string out;
  // Each unit becomes two bytes in the chosen order, so '<' (0x003C) gives 3C 00 little-endian and
  // 00 3C big-endian. Characters past U+FFFF already arrive as two surrogate units of the u16
  // literal.
  auto put = [&](char16_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  // The mark goes through the same byte order, so its first two bytes show which order the rest
  // uses.
  if (mark) put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

// UTF-16 input is converted to UTF-8 and reported as kUtf8. Single-byte encodings keep their bytes
// and only report which table to apply later. unsupported holds a declared name that no table
// matches.
struct PrepareCase {
  const char* what;
  std::string bytes;
  std::string text;  // as the XML reader sees it
  TextEncoding encoding;
  std::string unsupported = "";
};

TEST(TextEncoding, FindsTheEncodingAndPreparesTheText) {
  // A lone surrogate becomes U+FFFD, but a trailing odd byte or half a surrogate pair is dropped.
  // For example, substr(0, 10) keeps the mark, three characters and only the high surrogate (2 +
  // 3×2 + 2 bytes). A UTF-16 label on plainly single-byte text is ignored. An unknown label keeps
  // kUtf8 but is reported. Labels match loosely: latin1, ISO-8859-1 and windows-1252 share one
  // table, and the declaration may use either quote and spaces around '='.
  const PrepareCase cases[] = {
      {.what = "plain UTF-8", .bytes = "<a>é</a>", .text = "<a>é</a>", .encoding = TextEncoding::kUtf8},
      {.what = "UTF-8 mark dropped",
       .bytes = "\xEF\xBB\xBF<a/>",
       .text = "<a/>",
       .encoding = TextEncoding::kUtf8},
      {.what = "UTF-16 LE with mark",
       .bytes = utf16(u"<a>\u017D\U0001F6B4</a>", false),
       .text = "<a>Ž🚴</a>",
       .encoding = TextEncoding::kUtf8},
      {.what = "UTF-16 BE with mark",
       .bytes = utf16(u"<a>\u017D\U0001F6B4</a>", true),
       .text = "<a>Ž🚴</a>",
       .encoding = TextEncoding::kUtf8},
      {.what = "UTF-16 LE without mark",
       .bytes = utf16(u"<?xml version='1.0'?><a/>", false, false),
       .text = "<?xml version='1.0'?><a/>",
       .encoding = TextEncoding::kUtf8},
      {.what = "UTF-16 BE without mark",
       .bytes = utf16(u"<?xml version='1.0'?><a/>", true, false),
       .text = "<?xml version='1.0'?><a/>",
       .encoding = TextEncoding::kUtf8},
      {.what = "lone surrogates",
       .bytes = utf16(u"<a>\xD800x\xDC00</a>", false),
       .text = "<a>\uFFFDx\uFFFD</a>",
       .encoding = TextEncoding::kUtf8},
      {.what = "cut after an odd byte",
       .bytes = utf16(u"<a>", true) + std::string(1, '\0'),
       .text = "<a>",
       .encoding = TextEncoding::kUtf8},
      {.what = "cut inside a surrogate pair",
       .bytes = utf16(u"<a>\U0001F6B4", false).substr(0, 10),
       .text = "<a>",
       .encoding = TextEncoding::kUtf8},
      {.what = "declared ISO-8859-1",
       .bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
       .text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
       .encoding = TextEncoding::kWindows1252},
      {.what = "declared latin1 in single quotes with spaces",
       .bytes = "<?xml version='1.0' encoding = 'latin1' ?><a/>",
       .text = "<?xml version='1.0' encoding = 'latin1' ?><a/>",
       .encoding = TextEncoding::kWindows1252},
      {.what = "declared windows-1252",
       .bytes = "<?xml version='1.0' encoding='windows-1252'?><a/>",
       .text = "<?xml version='1.0' encoding='windows-1252'?><a/>",
       .encoding = TextEncoding::kWindows1252},
      {.what = "declared ISO-8859-15",
       .bytes = "<?xml version='1.0' encoding='ISO_8859-15'?><a/>",
       .text = "<?xml version='1.0' encoding='ISO_8859-15'?><a/>",
       .encoding = TextEncoding::kIso8859_15},
      {.what = "a UTF-16 label on single-byte text",
       .bytes = "<?xml version='1.0' encoding='UTF-16'?><a/>",
       .text = "<?xml version='1.0' encoding='UTF-16'?><a/>",
       .encoding = TextEncoding::kUtf8},
      {.what = "an unsupported encoding",
       .bytes = "<?xml version='1.0' encoding='KOI8-R'?><a/>",
       .text = "<?xml version='1.0' encoding='KOI8-R'?><a/>",
       .encoding = TextEncoding::kUtf8,
       .unsupported = "KOI8-R"},
      {.what = "no declaration", .bytes = "<a/>", .text = "<a/>", .encoding = TextEncoding::kUtf8},
      {.what = "empty", .bytes = "", .text = "", .encoding = TextEncoding::kUtf8},
  };
  // The loop has no SCOPED_TRACE, so each expectation names its case through what.
  for (const PrepareCase& c : cases) {
    const PreparedDocument document(c.bytes);
    EXPECT_EQ(document.text(), c.text) << c.what;
    EXPECT_EQ(document.encoding(), c.encoding) << c.what;
    EXPECT_EQ(document.unsupported_encoding(), c.unsupported) << c.what;
  }
}

struct AppendCase {
  const char* what;
  std::string bytes;
  TextEncoding encoding;
  std::string utf8;
};

TEST(TextEncoding, ConvertsTextToValidUtf8) {
  // Invalid UTF-8 gives one U+FFFD for each byte that cannot start or continue a valid sequence.
  // The overlong pair gives two, the encoded surrogate three and the value past U+10FFFF four. A
  // sequence cut at the end or a stray continuation byte gives one.
  const AppendCase cases[] = {
      {.what = "windows-1252 letters",
       .bytes = "Caf\xE9 \x80 \x9C",
       .encoding = TextEncoding::kWindows1252,
       .utf8 = "Café € œ"},
      {.what = "ISO-8859-15 euro",
       .bytes = "\xA4 \xBD \xE9",
       .encoding = TextEncoding::kIso8859_15,
       .utf8 = "€ œ é"},
      {.what = "valid UTF-8 is kept", .bytes = "Ž🚴", .encoding = TextEncoding::kUtf8, .utf8 = "Ž🚴"},
      {.what = "cut sequence", .bytes = "a\xC3", .encoding = TextEncoding::kUtf8, .utf8 = "a\uFFFD"},
      {.what = "overlong slash",
       .bytes = "\xC0\xAF",
       .encoding = TextEncoding::kUtf8,
       .utf8 = "\uFFFD\uFFFD"},
      {.what = "encoded surrogate",
       .bytes = "\xED\xA0\x80",
       .encoding = TextEncoding::kUtf8,
       .utf8 = "\uFFFD\uFFFD\uFFFD"},
      {.what = "past U+10FFFF",
       .bytes = "\xF4\x90\x80\x80",
       .encoding = TextEncoding::kUtf8,
       .utf8 = "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {.what = "stray continuation", .bytes = "\x80x", .encoding = TextEncoding::kUtf8, .utf8 = "\uFFFDx"},
  };
  for (const AppendCase& c : cases) {
    // out already holds '>', so the check also shows that append_utf8 appends after existing
    // content rather than replacing it.
    std::string out = ">";
    append_utf8(out, c.bytes, c.encoding);
    EXPECT_EQ(out, ">" + c.utf8) << c.what;
  }
}

// Surrogates and values past U+10FFFF have no UTF-8 form and come out as U+FFFD. Other code points
// take one to four bytes by size.
TEST(TextEncoding, EncodesCodePoints) {
  const struct {
    char32_t code_point;
    std::string utf8;
  } cases[] = {
      {U'A', "A"}, {0xE9, "é"}, {0x20AC, "€"}, {0x1F6B4, "🚴"}, {0xD800, "\uFFFD"}, {0x110000, "\uFFFD"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_code_point(out, c.code_point);
    // The code point is cast so that a failure message prints it as a number.
    EXPECT_EQ(out, c.utf8) << static_cast<unsigned>(c.code_point);
  }
}

}  // namespace
}  // namespace talvenor::engine
