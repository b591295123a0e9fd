/*
 * Tests XmlScanner, which reports only start tags, end tags, the end of the document and errors,
 * and skips declarations, comments, instructions, CDATA and document types. After a start tag the
 * caller can ask for its name and raw attributes, read the element's text with references
 * replaced, or skip the whole element. Both read_text and skip_element consume the matching end
 * tag. Errors are final and carry a kind, a message and an offset that line_at turns into a line
 * number. The tags helper flattens the tokens into one string, so each case is a single
 * comparison.
 */
#include "xml_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace talvenor::engine {
namespace {

using Token = XmlScanner::Token;
using Error = XmlScanner::Error;

// The document's tags as "+name" (start) and "-name" (end), ending with "$" (end of document) or
// "!" (error).
std::string tags(std::string_view document) {
  // An empty element such as <b/> comes as a start tag followed by an end tag, so it shows as "+b
  // -b".
  XmlScanner scanner(document);
  std::string out;
  // The loop returns only on kEnd or kError. The switch covers each of the four tokens the scanner
  // reports.
  for (;;) {
    switch (scanner.next()) {
      case Token::kStartTag:
        out += "+" + std::string(scanner.name()) + " ";
        break;
      case Token::kEndTag:
        out += "-" + std::string(scanner.name()) + " ";
        break;
      case Token::kEnd:
        return out + "$";
      case Token::kError:
        return out + "!";
    }
  }
}

struct TagsCase {
  const char* what;
  const char* document;
  const char* tags;
};

TEST(XmlScanner, ReportsTagsAndSkipsEverythingElse) {
  // '<' and '>' inside comments, instructions, CDATA, attribute values or a DOCTYPE's internal
  // subset make no tags. The subset's end is found past a quoted "]" and a commented "]>".
  // Anything after the root element is ignored, and a document with no element ends at once.
  const TagsCase cases[] = {
      {.what = "nested and empty elements", .document = "<a><b/><c></c></a>", .tags = "+a +b -b +c -c -a $"},
      {.what = "prefixes are kept in the name",
       .document = "<g:a><g:b/></g:a>",
       .tags = "+g:a +g:b -g:b -g:a $"},
      {.what = "declaration, comments and instructions",
       .document = "<?xml version='1.0'?>\n<!-- <x> -->\n<?pi <y>?><a><!--<z/>--><?pi?></a>",
       .tags = "+a -a $"},
      {.what = "CDATA that looks like tags", .document = "<a><![CDATA[<b></c>]]></a>", .tags = "+a -a $"},
      {.what = "document type with internal subset",
       .document = "<!DOCTYPE a [<!ENTITY e '>]'><!-- ]> -->]>\n<a/>",
       .tags = "+a -a $"},
      {.what = "document type without subset",
       .document = "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>",
       .tags = "+a -a $"},
      {.what = "'>' inside an attribute value",
       .document = "<a x='>' y=\"/>\"><b/></a>",
       .tags = "+a +b -b -a $"},
      {.what = "white space inside tags", .document = "<a\n x = '1'\t></a >", .tags = "+a -a $"},
      {.what = "anything after the root is ignored", .document = "<a/>junk<<<", .tags = "+a -a $"},
      {.what = "no element", .document = "<?xml version='1.0'?>  ", .tags = "$"},
      {.what = "empty", .document = "", .tags = "$"},
  };
  for (const TagsCase& c : cases) EXPECT_EQ(tags(c.document), c.tags) << c.what;
}

TEST(XmlScanner, ReadsAttributesInAnyOrderAndQuote) {
  // attribute returns the value as written, without decoding references, and no value for a name
  // that is absent. A prefixed attribute must be asked for with its prefix, so "y" does not match
  // "x:y". decode_attribute replaces both entity and numeric references.
  XmlScanner scanner("<p lon='14.5' lat = \"50.25\" x:y='a&amp;b &#65;&#x42;'/>");
  ASSERT_EQ(scanner.next(), Token::kStartTag);
  EXPECT_EQ(scanner.attribute("lat"), "50.25");
  EXPECT_EQ(scanner.attribute("lon"), "14.5");
  EXPECT_EQ(scanner.attribute("x:y"), "a&amp;b &#65;&#x42;");
  EXPECT_EQ(scanner.decode_attribute(*scanner.attribute("x:y")), "a&b AB");
  EXPECT_FALSE(scanner.attribute("y").has_value());
  EXPECT_EQ(scanner.local_name(), "p");
}

struct TextCase {
  const char* what;
  std::string document;  // the text of its root element is read
  std::string text;
  // The encoding the scanner is given for the raw bytes of the document.
  TextEncoding encoding = TextEncoding::kUtf8;
};

TEST(XmlScanner, ReadsElementTextWithReferencesReplaced) {
  // Text has its references replaced, but CDATA is taken literally. Child elements are dropped
  // with their content, so all of <b>2<c/>3</b> goes. Entities that are unknown or lack ';' stay
  // literal. &#0; and numbers past U+10FFFF become U+FFFD. Raw single-byte text is converted to
  // UTF-8 alongside any references.
  const TextCase cases[] = {
      {.what = "plain", .document = "<a>235.4</a>", .text = "235.4"},
      {.what = "empty element", .document = "<a/>", .text = ""},
      {.what = "empty content", .document = "<a></a>", .text = ""},
      {.what = "predefined entities", .document = "<a>&lt;&gt;&amp;&quot;&apos;</a>", .text = "<>&\"'"},
      {.what = "character references", .document = "<a>&#233;&#xE9;&#x1F6B2;</a>", .text = "éé🚲"},
      {.what = "NUL and out-of-range references",
       .document = "<a>&#0;&#x110000;</a>",
       .text = "\uFFFD\uFFFD"},
      {.what = "CDATA is taken as written",
       .document = "<a>x<![CDATA[&amp; <b>]]>y</a>",
       .text = "x&amp; <b>y"},
      {.what = "comments and instructions drop out",
       .document = "<a>1<!-- 2 -->3<?pi 4?>5</a>",
       .text = "135"},
      {.what = "child elements drop out", .document = "<a>1<b>2<c/>3</b>4<d/>5</a>", .text = "145"},
      {.what = "unknown entities stay as written", .document = "<a>&brand; &amp</a>", .text = "&brand; &amp"},
      {.what = "single-byte encoding",
       .document = "<a>Caf\xE9 &#8364;</a>",
       .text = "Café €",
       .encoding = TextEncoding::kWindows1252},
      {.what = "invalid UTF-8 is replaced", .document = "<a>x\xFFy</a>", .text = "x\uFFFDy"},
  };
  for (const TextCase& c : cases) {
    XmlScanner scanner(c.document, c.encoding);
    ASSERT_EQ(scanner.next(), Token::kStartTag) << c.what;
    EXPECT_EQ(scanner.read_text(), c.text) << c.what;
    EXPECT_EQ(scanner.error(), Error::kNone) << c.what << ": " << scanner.error_message();
    EXPECT_EQ(scanner.next(), Token::kEnd) << c.what << ": the root's end tag was consumed";
  }
}

TEST(XmlScanner, SkipsWholeElements) {
  // The CDATA holds "</skip>", so skip_element must treat CDATA as text to find the real end tag.
  // After the skip, next() gives the sibling <next/>, and skipping that empty element leaves </r>
  // as the next token.
  XmlScanner scanner("<r><skip a='1'><x><y/></x>text<![CDATA[</skip>]]></skip><next/></r>");
  ASSERT_EQ(scanner.next(), Token::kStartTag);
  ASSERT_EQ(scanner.next(), Token::kStartTag);
  EXPECT_TRUE(scanner.skip_element());
  ASSERT_EQ(scanner.next(), Token::kStartTag);
  EXPECT_EQ(scanner.name(), "next");
  EXPECT_TRUE(scanner.skip_element());
  EXPECT_EQ(scanner.next(), Token::kEndTag);
  EXPECT_EQ(scanner.next(), Token::kEnd);
}

struct ErrorCase {
  const char* what;
  std::string document;
  Error error;
  // The 1-based line of the offset where the error was found.
  std::size_t line;
};

TEST(XmlScanner, StopsAtErrorsWithTheirLine) {
  const ErrorCase cases[] = {
      {.what = "mismatched end tag", .document = "<a>\n<b>\n</a>", .error = Error::kMalformed, .line = 3},
      {.what = "end tag before any element", .document = "\n</a>", .error = Error::kMalformed, .line = 2},
      {.what = "text before the root", .document = "junk<a/>", .error = Error::kMalformed, .line = 1},
      {.what = "unquoted attribute",
       .document = "<a>\n\n<b x=1/></a>",
       .error = Error::kMalformed,
       .line = 3},
      {.what = "attribute without value", .document = "<a x></a>", .error = Error::kMalformed, .line = 1},
      {.what = "'<' without a name", .document = "<a>< b/></a>", .error = Error::kMalformed, .line = 1},
      {.what = "unknown '<!' construct",
       .document = "<a><!ELEMENT a></a>",
       .error = Error::kMalformed,
       .line = 1},
      {.what = "document type inside the root",
       .document = "<a><!DOCTYPE a></a>",
       .error = Error::kMalformed,
       .line = 1},
      {.what = "CDATA before the root",
       .document = "<![CDATA[x]]><a/>",
       .error = Error::kMalformed,
       .line = 1},
      {.what = "CR LF line ends", .document = "<a>\r\n\r\n</b>", .error = Error::kMalformed, .line = 3},
      {.what = "lone CR line ends", .document = "<a>\r\r</b>", .error = Error::kMalformed, .line = 3},
      {.what = "ends with elements open", .document = "<a>\n<b>text", .error = Error::kTruncated, .line = 2},
      {.what = "ends inside a tag", .document = "<a>\n<b x='1", .error = Error::kTruncated, .line = 2},
      {.what = "ends inside a comment", .document = "<a><!-- ", .error = Error::kTruncated, .line = 1},
      {.what = "ends inside '<!-'", .document = "<a><!-", .error = Error::kTruncated, .line = 1},
      {.what = "ends inside CDATA", .document = "<a><![CDATA[x", .error = Error::kTruncated, .line = 1},
      {.what = "ends inside the document type",
       .document = "<!DOCTYPE a [ <!ENTITY",
       .error = Error::kTruncated,
       .line = 1},
      {.what = "a run of '<'", .document = std::string(300, '<'), .error = Error::kMalformed, .line = 1},
      {.what = "nested deeper than the limit",
       .document = "<r>\n" +
                   [] {
                     std::string s;
                     for (int i = 0; i < 300; ++i) s += "<x>";
                     return s;
                   }(),
       .error = Error::kTooDeep,
       .line = 2},
  };
  for (const ErrorCase& c : cases) {
    XmlScanner scanner(c.document);
    Token token;
    int guard = 0;
    // guard stops the loop after 1000 tokens if the scanner never reaches kError or kEnd. The
    // deepest case needs only a few hundred.
    while ((token = scanner.next()) != Token::kError && token != Token::kEnd && ++guard < 1000) {
    }
    EXPECT_EQ(token, Token::kError) << c.what;
    EXPECT_EQ(scanner.error(), c.error) << c.what << ": " << scanner.error_message();
    EXPECT_EQ(scanner.line_at(scanner.error_offset()), c.line) << c.what;
    EXPECT_FALSE(scanner.error_message().empty()) << c.what;
    EXPECT_EQ(scanner.next(), Token::kError) << c.what << ": errors are final";
  }
}

// Cutting a document anywhere inside its root element is always told as an early end, never as
// a well-formed document or another error.
TEST(XmlScanner, EveryCutIsAnEarlyEnd) {
  // The document holds every construct the scanner skips, so the cuts land inside a declaration, a
  // DOCTYPE subset, attributes, a comment, an instruction, CDATA and references.
  const std::string document =
      "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'x'>]><r a='1' b=\"2\"><!-- c --><?p i?>"
      "<s><![CDATA[d]]>&amp;&#65;<t/></s></r>";
  // Before root, a cut may end cleanly, for example right after the declaration, or fall inside a
  // construct. From root on, an element is open, so every cut must be kTruncated.
  const std::size_t root = document.find("<r");
  // n stops one short of the full size, so the last cut drops only the final '>'.
  for (std::size_t n = 0; n < document.size(); ++n) {
    XmlScanner scanner(std::string_view(document).substr(0, n));
    Token token;
    while ((token = scanner.next()) == Token::kStartTag || token == Token::kEndTag) {
      // Reading the text of <s> takes read_text through the CDATA and the references whenever the
      // cut falls there.
      if (token == Token::kStartTag && scanner.name() == "s") scanner.read_text();
    }
    if (n <= root) {
      EXPECT_TRUE(token == Token::kEnd || scanner.error() == Error::kTruncated) << "cut at " << n;
    } else {
      EXPECT_EQ(scanner.error(), Error::kTruncated) << "cut at " << n << ": " << scanner.error_message();
    }
  }
}

}  // namespace
}  // namespace talvenor::engine
