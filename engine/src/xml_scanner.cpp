/*
 * Scans XML tags in place, one call at a time. next() finds each '<' and hands it to the
 * start-tag, end-tag or skipping routines. A stack of open element names, as views into the text,
 * makes every end tag match its element. An empty-element tag sets a pending flag, and the next
 * call of next, read_text or skip_element first pops it as an end tag. Every error goes through
 * fail, which moves the position to the end and leaves the error set, so every later call stops at
 * once. read_text and decode_attribute turn raw text into UTF-8, copying only when references,
 * non-ASCII bytes or several pieces make a copy necessary.
 */
#include "xml_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace talvenor::engine {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end a tag or attribute name.
constexpr std::array<bool, 256> kNameEnd = [] {
  std::array<bool, 256> table{};
  // '<' and the quotes end a name so that a name never runs into a following tag or value. Every
  // other byte, non-ASCII included, continues the name.
  for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>', '=', '<', '"', '\''}) table[c] = true;
  return table;
}();

const char* find_byte(const char* from, const char* end, char byte) {
  // Returns nullptr when the byte is absent from [from, end).
  return static_cast<const char*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
}

// find_byte for the short runs between a GPX file's tags and inside its attribute values: a plain
// loop over the first bytes beats a call to memchr (in WebAssembly memchr has no vector unit).
inline const char* find_byte_near(const char* from, const char* end, char byte) {
  // With 100 bytes left, the loop checks the first 32 and memchr searches the other 68. With 10
  // left, stop is end, and a miss returns nullptr.
  const char* stop = end - from > 32 ? from + 32 : end;
  for (const char* p = from; p != stop; ++p) {
    if (*p == byte) return p;
  }
  return stop == end ? nullptr : find_byte(stop, end, byte);
}

const char* find_text(const char* from, const char* end, std::string_view needle) {
  const std::string_view haystack(from, static_cast<std::size_t>(end - from));
  const std::size_t at = haystack.find(needle);
  // Returns nullptr when the needle is absent.
  return at == std::string_view::npos ? nullptr : from + at;
}

// Text that needs no conversion to be UTF-8: ASCII without references.
bool is_plain(std::string_view text) {
  unsigned char seen = 0;
  bool amp = false;
  for (char c : text) {
    // OR-ing every byte sets the high bit if any byte is 0x80 or above. So "12.5" is plain, while
    // "caf\xC3\xA9" and "A &amp; B" are not.
    seen |= static_cast<unsigned char>(c);
    amp |= c == '&';
  }
  return seen < 0x80 && !amp;
}

// A document's name quoted for a message: at most 40 bytes, as valid UTF-8.
std::string tag_for_message(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  // Only the first 40 bytes are quoted, and "..." marks a longer name.
  append_utf8(out, name.substr(0, 40), TextEncoding::kUtf8);
  if (name.size() > 40) out += "...";
  out += '>';
  return out;
}

enum class Prefix { kMatch, kTruncated, kOther };

// Whether [p, end) starts with `pattern`, or is cut short inside it.
Prefix match_prefix(const char* p, const char* end, std::string_view pattern) {
  const std::size_t available = static_cast<std::size_t>(end - p);
  // Comparing only the available bytes tells a cut-off prefix from a different one. Against "!--",
  // a text ending "!-" gives kTruncated and "!D" gives kOther.
  const std::size_t n = std::min(available, pattern.size());
  if (std::string_view(p, n) != pattern.substr(0, n)) return Prefix::kOther;
  return n == pattern.size() ? Prefix::kMatch : Prefix::kTruncated;
}

}  // namespace

XmlScanner::XmlScanner(std::string_view text, TextEncoding encoding, std::size_t max_depth)
    : begin_(text.data()),
      p_(text.data()),
      end_(text.data() + text.size()),
      encoding_(encoding),
      max_depth_(max_depth),
      tag_start_(text.data()) {
  // A caller's huge depth limit reserves no more than kDefaultMaxDepth entries up front.
  stack_.reserve(std::min<std::size_t>(max_depth, kDefaultMaxDepth));
}

std::string_view XmlScanner::local_name() const {
  // For "gpx:trkpt" this is "trkpt"; a name without a colon is returned whole.
  const std::size_t colon = name_.rfind(':');
  return colon == std::string_view::npos ? name_ : name_.substr(colon + 1);
}

std::optional<std::string_view> XmlScanner::attribute(std::string_view qualified_name) const {
  // Linear search in tag order, so with a duplicated attribute the first one wins.
  for (const Attribute& a : attributes_) {
    if (a.name == qualified_name) return a.value;
  }
  return std::nullopt;
}

XmlScanner::Token XmlScanner::fail(Error error, const char* at, std::string message) {
  error_ = error;
  // The offset is kept so that line_at can place the error later.
  error_offset_ = static_cast<std::size_t>(at - begin_);
  error_message_ = std::move(message);
  // Moving to the end, together with the checks of error_ at the start of next, read_text and
  // skip_element, makes the error final.
  p_ = end_;
  return Token::kError;
}

bool XmlScanner::finish_empty_element() {
  if (!empty_element_pending_) return false;
  empty_element_pending_ = false;
  // The name of the closed element becomes the current name, as for a written end tag.
  name_ = stack_.back();
  stack_.pop_back();
  root_closed_ = stack_.empty();
  return true;
}

XmlScanner::Token XmlScanner::next() {
  if (error_ != Error::kNone) return Token::kError;
  if (finish_empty_element()) return Token::kEndTag;
  for (;;) {
    // After the root is closed, nothing more is read, so trailing bytes are never checked.
    if (root_closed_) return Token::kEnd;
    const char* lt = find_byte_near(p_, end_, '<');
    // Outside the root, only white space may come before the next '<'.
    if (stack_.empty()) {
      const char* stop = lt ? lt : end_;
      const char* text = std::find_if(p_, stop, [](char c) { return !is_space(c); });
      if (text != stop) return fail(Error::kMalformed, text, "text outside the root element");
    }
    if (!lt) {
      p_ = end_;
      // Running out of '<' inside an element is a truncation; outside every element it is a normal
      // end, as for an empty or all-white-space document.
      if (!stack_.empty())
        return fail(Error::kTruncated, end_, tag_for_message("the document ends inside <", stack_.back()));
      return Token::kEnd;
    }
    // Keeps the '<' for tag_offset and for the offsets of errors inside the tag.
    tag_start_ = lt;
    p_ = lt + 1;
    if (p_ == end_) return fail(Error::kTruncated, lt, "the document ends inside a tag");
    switch (*p_) {
      case '/':
        return read_end_tag();
      case '?':
        if (!skip_processing_instruction()) return Token::kError;
        continue;
      case '!':
        if (!skip_markup_declaration()) return Token::kError;
        continue;
      default:
        return read_start_tag();
    }
  }
}

XmlScanner::Token XmlScanner::read_start_tag() {
  const char* name_start = p_;
  while (p_ != end_ && !kNameEnd[static_cast<unsigned char>(*p_)]) ++p_;
  if (p_ == end_) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
  // "< a>" and "<>" give an empty name.
  if (p_ == name_start) return fail(Error::kMalformed, tag_start_, "a '<' not followed by a tag name");
  name_ = std::string_view(name_start, static_cast<std::size_t>(p_ - name_start));
  // The attribute list is left alone while recording is off, so a skipped child cannot replace the
  // current element's attributes.
  if (record_attributes_) attributes_.clear();
  for (;;) {
    while (p_ != end_ && is_space(*p_)) ++p_;
    if (p_ == end_) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
    const char c = *p_;
    if (c == '>') {
      ++p_;
      break;
    }
    if (c == '/') {
      if (p_ + 1 == end_) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
      if (p_[1] != '>') return fail(Error::kMalformed, p_, tag_for_message("a '/' inside the tag <", name_));
      p_ += 2;
      // "<a/>" returns kStartTag now; the pending flag makes the next call return kEndTag for it.
      empty_element_pending_ = true;
      break;
    }
    const char* attribute_start = p_;
    while (p_ != end_ && !kNameEnd[static_cast<unsigned char>(*p_)]) ++p_;
    // An attribute name is empty at a stray byte, as in "<a ='x'>".
    if (p_ == attribute_start) {
      return fail(Error::kMalformed, p_, tag_for_message("an unexpected character in the tag <", name_));
    }
    const std::string_view attribute_name(attribute_start, static_cast<std::size_t>(p_ - attribute_start));
    while (p_ != end_ && is_space(*p_)) ++p_;
    if (p_ == end_) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
    if (*p_ != '=')
      return fail(Error::kMalformed, p_, tag_for_message("an attribute without a value in <", name_));
    ++p_;
    while (p_ != end_ && is_space(*p_)) ++p_;
    if (p_ == end_) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
    const char quote = *p_;
    if (quote != '"' && quote != '\'') {
      return fail(Error::kMalformed, p_, tag_for_message("an attribute value without quotes in <", name_));
    }
    const char* value_start = ++p_;
    // The value runs to the next matching quote; '<' and '>' inside it are not checked.
    const char* value_end = find_byte_near(p_, end_, quote);
    if (!value_end) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
    p_ = value_end + 1;
    if (record_attributes_) {
      attributes_.push_back(
          {attribute_name, std::string_view(value_start, static_cast<std::size_t>(value_end - value_start))});
    }
  }
  // Depth is checked only after the whole tag is read. With max_depth 256 and 256 elements open, a
  // 257th start tag fails. The pending flag is cleared so that no later call pops an element that
  // was never pushed.
  if (stack_.size() >= max_depth_) {
    empty_element_pending_ = false;
    return fail(Error::kTooDeep, tag_start_,
                "elements nested more than " + std::to_string(max_depth_) + " deep");
  }
  // The stack holds views into the text, which is why the text must outlive the scanner.
  stack_.push_back(name_);
  seen_root_ = true;
  return Token::kStartTag;
}

XmlScanner::Token XmlScanner::read_end_tag() {
  const char* name_start = ++p_;
  // Nearly always the end tag is written "</name>" for the innermost open element: check for
  // exactly that before scanning a name.
  if (!stack_.empty()) {
    const std::string_view expected = stack_.back();
    const std::size_t n = expected.size();
    // There must be more than n bytes left for p_[n] to be read. With "trkpt" on top, the text
    // "trkpt>" closes it here without a name scan.
    if (static_cast<std::size_t>(end_ - p_) > n && p_[n] == '>') {
      std::size_t i = 0;
      while (i < n && p_[i] == expected[i]) ++i;
      if (i == n) {
        p_ += n + 1;
        name_ = expected;
        stack_.pop_back();
        root_closed_ = stack_.empty();
        return Token::kEndTag;
      }
    }
  }
  while (p_ != end_ && !kNameEnd[static_cast<unsigned char>(*p_)]) ++p_;
  const std::string_view name(name_start, static_cast<std::size_t>(p_ - name_start));
  while (p_ != end_ && is_space(*p_)) ++p_;
  if (p_ == end_) return fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
  if (name.empty() || *p_ != '>') return fail(Error::kMalformed, tag_start_, "a broken end tag");
  ++p_;
  if (stack_.empty())
    return fail(Error::kMalformed, tag_start_,
                tag_for_message("an end tag </", name) + " outside any element");
  // Gives, for example, "the end tag </trk> where </trkseg> was expected".
  if (stack_.back() != name) {
    return fail(Error::kMalformed, tag_start_,
                tag_for_message("the end tag </", name) + tag_for_message(" where </", stack_.back()) +
                    " was expected");
  }
  name_ = name;
  stack_.pop_back();
  root_closed_ = stack_.empty();
  return Token::kEndTag;
}

bool XmlScanner::skip_processing_instruction() {
  // The search starts after the '?', so "<?x?>" closes at its own "?>".
  const char* close = find_text(p_ + 1, end_, "?>");
  if (!close) {
    fail(Error::kTruncated, tag_start_, "the document ends inside a processing instruction");
    return false;
  }
  p_ = close + 2;
  return true;
}

bool XmlScanner::skip_markup_declaration() {
  // p_ is at the '!' of "<!".
  Prefix comment = match_prefix(p_, end_, "!--");
  if (comment == Prefix::kMatch) {
    const char* close = find_text(p_ + 3, end_, "-->");
    if (!close) {
      fail(Error::kTruncated, tag_start_, "the document ends inside a comment");
      return false;
    }
    p_ = close + 3;
    return true;
  }
  Prefix cdata = match_prefix(p_, end_, "![CDATA[");
  if (cdata == Prefix::kMatch) {
    // CDATA is allowed only inside an element. When next() meets it there, its text is skipped.
    if (stack_.empty()) {
      fail(Error::kMalformed, tag_start_, "a CDATA section outside the root element");
      return false;
    }
    const char* close = find_text(p_ + 8, end_, "]]>");
    if (!close) {
      fail(Error::kTruncated, tag_start_, "the document ends inside a CDATA section");
      return false;
    }
    p_ = close + 3;
    return true;
  }
  Prefix doctype = match_prefix(p_, end_, "!DOCTYPE");
  if (doctype == Prefix::kMatch) {
    // A document type declaration is allowed only before the root element.
    if (seen_root_) {
      fail(Error::kMalformed, tag_start_, "a document type declaration inside the document");
      return false;
    }
    // Skip to the '>' that is outside quoted literals and outside the internal subset [...].
    int subset_depth = 0;
    for (const char* q = p_ + 8; q < end_; ++q) {
      const char c = *q;
      if (c == '"' || c == '\'') {
        // Quoted literals are skipped whole, so a '>' or '[' inside them is ignored.
        q = find_byte(q + 1, end_, c);
        if (!q) break;
      } else if (c == '<' && match_prefix(q, end_, "<!--") == Prefix::kMatch) {
        q = find_text(q + 4, end_, "-->");
        if (!q) break;
        // Moving q by 2 points it at the comment's final '>', and the loop's ++q steps past it.
        q += 2;
      } else if (c == '[') {
        ++subset_depth;
      } else if (c == ']') {
        // A ']' with no open subset is ignored rather than driving the depth negative.
        subset_depth -= subset_depth > 0 ? 1 : 0;
      } else if (c == '>' && subset_depth == 0) {
        p_ = q + 1;
        return true;
      }
    }
    fail(Error::kTruncated, tag_start_, "the document ends inside the document type declaration");
    return false;
  }
  // A document ending in "<!-" is a truncation; "<!X" is malformed.
  if (comment == Prefix::kTruncated || cdata == Prefix::kTruncated || doctype == Prefix::kTruncated) {
    fail(Error::kTruncated, tag_start_, "the document ends inside a tag");
  } else {
    fail(Error::kMalformed, tag_start_, "a '<!' that starts no comment, CDATA section or document type");
  }
  return false;
}

std::string_view XmlScanner::read_text() {
  // After an empty-element tag, the text is empty and its pending end is consumed, so the element
  // is closed as promised.
  if (finish_empty_element()) return {};
  if (error_ != Error::kNone) return {};
  // The depth counts this element; falling below it means this element's end tag was read.
  const std::size_t depth = stack_.size();
  std::string_view single;  // the only text so far, when it is plain ASCII that needs no copy
  bool buffered = false;
  // Copies the single view into text_buffer_ only when a second piece or a piece needing decoding
  // arrives.
  auto buffer = [&]() -> std::string& {
    if (!buffered) {
      text_buffer_.assign(single);
      buffered = true;
    }
    return text_buffer_;
  };
  for (;;) {
    const char* lt = find_byte_near(p_, end_, '<');
    if (!lt) {
      fail(Error::kTruncated, end_, tag_for_message("the document ends inside <", stack_.back()));
      return {};
    }
    if (lt != p_) {
      const std::string_view chunk(p_, static_cast<std::size_t>(lt - p_));
      // "<ele>123.4</ele>" returns a view into the document with no copy, while "<name>A &amp;
      // B</name>" is decoded into the buffer.
      if (!buffered && single.empty() && is_plain(chunk)) {
        single = chunk;
      } else {
        append_decoded(buffer(), chunk);
      }
    }
    tag_start_ = lt;
    p_ = lt + 1;
    if (p_ == end_) {
      fail(Error::kTruncated, lt, "the document ends inside a tag");
      return {};
    }
    if (*p_ == '/') {
      if (read_end_tag() == Token::kError) return {};
      if (stack_.size() < depth) return buffered ? std::string_view(text_buffer_) : single;
      continue;
    }
    if (*p_ == '!' && match_prefix(p_, end_, "![CDATA[") == Prefix::kMatch) {
      const char* close = find_text(p_ + 8, end_, "]]>");
      if (!close) {
        fail(Error::kTruncated, tag_start_, "the document ends inside a CDATA section");
        return {};
      }
      // CDATA is converted from the document's encoding but has its references left as written.
      append_utf8(buffer(), std::string_view(p_ + 8, static_cast<std::size_t>(close - (p_ + 8))), encoding_);
      p_ = close + 3;
      continue;
    }
    if (*p_ == '!' || *p_ == '?') {
      // Comments and processing instructions inside text are skipped. A document type here fails,
      // since the root has been seen.
      if (!(*p_ == '!' ? skip_markup_declaration() : skip_processing_instruction())) return {};
      continue;
    }
    // A child element inside text: its own text is not part of this element's.
    const bool record = record_attributes_;
    // Recording is off while the child is skipped, so attributes() still describes this element
    // after read_text.
    record_attributes_ = false;
    // The child and everything inside it are passed over, and none of its text is kept.
    const bool skipped = read_start_tag() == Token::kStartTag && skip_element();
    record_attributes_ = record;
    if (!skipped) return {};
  }
}

bool XmlScanner::skip_element() {
  if (finish_empty_element()) return true;
  if (error_ != Error::kNone || stack_.empty()) return false;
  // The element is closed once the stack is back to the depth it had before its start tag.
  const std::size_t target = stack_.size() - 1;
  const bool record = record_attributes_;
  record_attributes_ = false;
  while (stack_.size() > target) {
    const Token token = next();
    if (token == Token::kError || token == Token::kEnd) break;
  }
  record_attributes_ = record;
  // An error, or running out of document before the element closed, returns false.
  return error_ == Error::kNone && stack_.size() == target;
}

std::string_view XmlScanner::decode_attribute(std::string_view raw) {
  // Plain values are returned as views into the document itself, not into attribute_buffer_.
  if (is_plain(raw)) return raw;
  attribute_buffer_.clear();
  append_decoded(attribute_buffer_, raw);
  return attribute_buffer_;
}

void XmlScanner::append_decoded(std::string& out, std::string_view raw) {
  while (!raw.empty()) {
    const std::size_t amp = raw.find('&');
    append_utf8(out, raw.substr(0, amp), encoding_);
    if (amp == std::string_view::npos) return;
    raw.remove_prefix(amp);
    // The longest reference worth reading is "&#x10FFFF;" or "&#1114111;"; longer ones are kept as text.
    const std::size_t semicolon = raw.substr(0, 12).find(';');
    if (semicolon == std::string_view::npos) {
      out.push_back('&');
      raw.remove_prefix(1);
      continue;
    }
    const std::string_view ref = raw.substr(1, semicolon - 1);
    bool known = true;
    // "&#;" has a one-byte ref, so it falls through to the named checks and is kept as text.
    // "&#x;" has no digits and is kept as text too.
    if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      char32_t value = 0;
      known = !digits.empty();
      for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
          d = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
          d = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
          d = static_cast<unsigned>(c - 'A' + 10);
        else {
          known = false;
          break;
        }
        value = value * (hex ? 16 : 10) + d;
        if (value > 0x10FFFF) value = 0x110000;  // saturate; becomes U+FFFD
      }
      // "&#0;" gives U+FFFD rather than a NUL byte.
      if (known) append_code_point(out, value == 0 ? 0xFFFD : value);
    } else if (ref == "amp") {
      out.push_back('&');
    } else if (ref == "lt") {
      out.push_back('<');
    } else if (ref == "gt") {
      out.push_back('>');
    } else if (ref == "quot") {
      out.push_back('"');
    } else if (ref == "apos") {
      out.push_back('\'');
    } else {
      known = false;  // an entity of a document type declaration: never expanded
    }
    // Unknown references are copied verbatim with their ';', so "&nbsp;" stays "&nbsp;".
    if (!known) append_utf8(out, raw.substr(0, semicolon + 1), encoding_);
    raw.remove_prefix(semicolon + 1);
  }
}

std::size_t XmlScanner::line_at(std::size_t offset) const {
  const char* stop = begin_ + std::min(offset, static_cast<std::size_t>(end_ - begin_));
  std::size_t line = 1;
  for (const char* q = begin_; q < stop; ++q) {
    if (*q == '\n' || (*q == '\r' && (q + 1 == end_ || q[1] != '\n'))) ++line;
  }
  return line;
}

}  // namespace talvenor::engine
