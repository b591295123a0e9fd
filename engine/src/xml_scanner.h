// A pull reader of XML tags over a document held in memory: the GPX reader asks for the next tag,
// the text of the current element, or to skip the current element. No tree is built and nothing
// is allocated per tag; names and attribute values are views into the document.
//
// The reader checks what a GPX reader needs to trust its input (tags closed in order, quoted
// attribute values, a bounded nesting depth, nothing but white space outside the root element)
// and skips comments, processing instructions, CDATA outside wanted text and the document type
// declaration (with its internal subset, whose entities are never expanded). It does not check
// namespaces, name characters or duplicate attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace talvenor::engine {

class XmlScanner {
 public:
  enum class Token : std::uint8_t {
    kStartTag,  // name() and attributes are those of the new element
    kEndTag,    // name() is the closed element; an empty-element tag <a/> gives kStartTag then kEndTag
    kEnd,       // the root element was closed, or the document holds no element at all
    kError,     // see error(); every later call returns kError too
  };
  enum class Error : std::uint8_t {
    kNone,
    kMalformed,  // not well-formed XML at error_offset()
    kTruncated,  // the document ends inside a tag, a comment, ... or with elements still open
    kTooDeep,    // elements nested deeper than the maximum depth
  };
  struct Attribute {
    std::string_view name;   // qualified name as written
    std::string_view value;  // raw: references not yet replaced (see decode_attribute)
  };

  static constexpr std::size_t kDefaultMaxDepth = 256;

  // `text` must outlive the scanner; `encoding` says how its non-ASCII text bytes are read.
  explicit XmlScanner(std::string_view text, TextEncoding encoding = TextEncoding::kUtf8,
                      std::size_t max_depth = kDefaultMaxDepth);

  // Moves to the next start or end tag, skipping character data, comments, processing
  // instructions and the document type declaration.
  Token next();

  // The current tag's qualified name ("gpx:trkpt") and the part after its prefix ("trkpt").
  std::string_view name() const { return name_; }
  std::string_view local_name() const;
  // Open elements, counting the current start tag's element.
  std::size_t depth() const { return stack_.size(); }
  // Offset in the text of the current tag's '<'.
  std::size_t tag_offset() const { return static_cast<std::size_t>(tag_start_ - begin_); }
  // The raw value of the current start tag's attribute with the given qualified name.
  std::optional<std::string_view> attribute(std::string_view qualified_name) const;
  const std::vector<Attribute>& attributes() const { return attributes_; }
  // A raw attribute value with character and entity references replaced, as UTF-8. The view is
  // valid until the next call of decode_attribute or read_text.
  std::string_view decode_attribute(std::string_view raw);

  // Right after kStartTag: returns the element's character data (text and CDATA, references
  // replaced, child elements skipped) as UTF-8 and moves past its end tag. The view is valid until
  // the next call of read_text or decode_attribute. On an error it returns an empty view and next()
  // returns kError.
  std::string_view read_text();
  // Right after kStartTag: moves past the element's end tag. False on an error.
  bool skip_element();

  Error error() const { return error_; }
  // A short English description of the error, without position.
  const std::string& error_message() const { return error_message_; }
  std::size_t error_offset() const { return error_offset_; }
  // 1-based line of an offset in the text (LF, CR LF and lone CR each end a line).
  std::size_t line_at(std::size_t offset) const;
  // Whether a root element has been opened.
  bool seen_root() const { return seen_root_; }

 private:
  Token fail(Error error, const char* at, std::string message);
  Token read_start_tag();
  Token read_end_tag();
  // After "<!" or "<?": skips the construct; false on an error.
  bool skip_markup_declaration();
  bool skip_processing_instruction();
  // Appends raw text (its references replaced) as UTF-8.
  void append_decoded(std::string& out, std::string_view raw);
  // Pops the element closed by an empty-element tag, if one is pending.
  bool finish_empty_element();

  const char* begin_;
  const char* p_;
  const char* end_;
  TextEncoding encoding_;
  std::size_t max_depth_;
  std::vector<std::string_view> stack_;
  std::vector<Attribute> attributes_;
  std::string_view name_;
  const char* tag_start_;
  bool empty_element_pending_ = false;
  bool record_attributes_ = true;
  bool seen_root_ = false;
  bool root_closed_ = false;
  Error error_ = Error::kNone;
  std::string error_message_;
  std::size_t error_offset_ = 0;
  std::string text_buffer_;
  std::string attribute_buffer_;
};

}  // namespace talvenor::engine
