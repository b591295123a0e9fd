// What the XML track readers (GPX, TCX) make of where their scanner stopped and of the points they
// passed over, in the same words for both.
#ifndef TALVENOR_ENGINE_XML_READ_OUTCOME_H
#define TALVENOR_ENGINE_XML_READ_OUTCOME_H

#include <cstddef>
#include <optional>
#include <vector>

#include "track_read.h"
#include "xml_scanner.h"

namespace talvenor::engine {

// The failure when the scanner stopped at an error and the points read before it do not stand
// (none were read, or partial documents are refused); nothing when they stand.
std::optional<ReadError> xml_stop_failure(const XmlScanner& scanner, bool has_points, bool keep_partial);

// The warnings of a document that is kept: `skipped` points without a valid position (the first at
// `first_skipped_offset`), then where the scanner stopped early, if it did.
void add_xml_warnings(std::vector<ReadWarning>& warnings, const XmlScanner& scanner, std::size_t skipped,
                      std::size_t first_skipped_offset);

}  // namespace talvenor::engine

#endif  // TALVENOR_ENGINE_XML_READ_OUTCOME_H
