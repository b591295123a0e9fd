// Character encodings of GPX documents: finding a document's encoding (byte order mark, XML
// declaration) and turning its text into UTF-8.
//
// The XML reader works on bytes whose markup is ASCII: UTF-8 and the single-byte encodings are
// read in place (their non-ASCII bytes only occur in text, which is converted when it is taken
// out, e.g. a track name), while UTF-16 documents are converted to UTF-8 once, up front.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvenor::engine {

// How the non-ASCII bytes of a document's text are to be read.
enum class TextEncoding : std::uint8_t {
  kUtf8,         // also US-ASCII
  kWindows1252,  // also ISO-8859-1, read as windows-1252 as browsers do (0x80-0x9F are printable)
  kIso8859_15,   // Latin-9: ISO-8859-1 with the euro sign and seven other letters
};

// A document ready for the XML reader.
class PreparedDocument {
 public:
  // Looks at the byte order mark (UTF-8, UTF-16 LE/BE), else at the first bytes' layout (UTF-16
  // without a mark), else at the XML declaration's encoding. UTF-16 is converted to UTF-8 (unpaired
  // surrogates and a dangling odd byte become U+FFFD); the byte order mark is dropped.
  explicit PreparedDocument(std::string_view bytes);

  PreparedDocument(const PreparedDocument&) = delete;
  PreparedDocument& operator=(const PreparedDocument&) = delete;

  // The document without its byte order mark: UTF-8 or an ASCII-compatible single-byte encoding.
  std::string_view text() const { return transcoded_ ? std::string_view(storage_) : original_; }
  TextEncoding encoding() const { return encoding_; }
  // The encoding named by the XML declaration when it is none of those above (the text is then
  // read as UTF-8, which keeps every number and ASCII name right); empty otherwise.
  std::string_view unsupported_encoding() const { return unsupported_; }

 private:
  std::string_view original_;
  std::string storage_;
  bool transcoded_ = false;
  TextEncoding encoding_ = TextEncoding::kUtf8;
  std::string unsupported_;
};

// Appends `bytes`, text in `encoding`, to `out` as UTF-8. Invalid UTF-8 sequences (in kUtf8) are
// replaced by U+FFFD, so `out` is always valid UTF-8 when it was before.
void append_utf8(std::string& out, std::string_view bytes, TextEncoding encoding);

// Appends one Unicode scalar value as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void append_code_point(std::string& out, char32_t code_point);

}  // namespace talvenor::engine
