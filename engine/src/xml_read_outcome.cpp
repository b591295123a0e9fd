/*
 * Turns where an XmlScanner stopped into either a ReadError that fails the whole document or
 * warnings for a document that is kept, worded alike for every XML reader. xml_stop_failure
 * decides whether the points read so far stand. add_xml_warnings then words a kept document: the
 * skipped points first, then the early stop, if any.
 */
#include "xml_read_outcome.h"

#include <string>

namespace talvenor::engine {
namespace {

// Returns 0 when the scanner stopped cleanly; otherwise returns the line holding the error's
// offset.
std::size_t error_line(const XmlScanner& scanner) {
  return scanner.error() == XmlScanner::Error::kNone ? 0 : scanner.line_at(scanner.error_offset());
}

}  // namespace

std::optional<ReadError> xml_stop_failure(const XmlScanner& scanner, bool has_points, bool keep_partial) {
  const XmlScanner::Error error = scanner.error();
  // A clean stop never fails. An error fails the document only when no points were read or
  // keep_partial is false.
  if (error == XmlScanner::Error::kNone || (keep_partial && has_points)) return std::nullopt;
  const std::size_t line = error_line(scanner);
  const std::string at = "line " + std::to_string(line) + (has_points ? "" : ", before any track point");
  if (error == XmlScanner::Error::kTruncated) {
    return ReadError{ReadFailure::kEndedEarly, "The file ends early (" + at + ").", line};
  }
  return ReadError{ReadFailure::kMalformed,
                   "The file has an error at " + at + ": " + scanner.error_message() + ".", line};
}

void add_xml_warnings(std::vector<ReadWarning>& warnings, const XmlScanner& scanner, std::size_t skipped,
                      std::size_t first_skipped_offset) {
  if (skipped > 0) {
    const std::size_t line = scanner.line_at(first_skipped_offset);
    warnings.push_back({ReadWarningKind::kSkippedPoints,
                        "Skipped " + plural(skipped, "point", "points") + " without a valid position (" +
                            (skipped == 1 ? "line " : "the first at line ") + std::to_string(line) + ").",
                        line});
  }
  const XmlScanner::Error error = scanner.error();
  if (error == XmlScanner::Error::kNone) return;
  const std::size_t line = error_line(scanner);
  const std::string at = "line " + std::to_string(line);
  // A kept document's stop is worded as a warning; no ReadError is made here.
  if (error == XmlScanner::Error::kTruncated) {
    warnings.push_back({ReadWarningKind::kEndedEarly,
                        "The file ends early (" + at + "); the points before that were kept.", line});
  } else {
    warnings.push_back({ReadWarningKind::kMalformed,
                        "The file has an error at " + at + " (" + scanner.error_message() +
                            "); the points before it were kept.",
                        line});
  }
}

}  // namespace talvenor::engine
