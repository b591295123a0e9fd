/*
 * Builds the words and names that the track readers show the user. It makes counts with their
 * nouns, a summary of what was read followed by each warning in order, and display names cleaned
 * of control bytes or taken from a file path. file_stem feeds clean_name, and name_after_file uses
 * file_stem and records that the track's name came from the file.
 */
#include "track_read.h"

#include "text_encoding.h"

namespace talvenor::engine {
namespace {

// Byte cap on clean_name's result.
constexpr std::size_t kMaxNameBytes = 1000;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string read_summary(const TrackDocument& document) {
  const std::size_t point_count = document.track.points.size();
  // For route documents each segment is one route, so 5 points in 1 segment read "Read 5 route
  // points from 1 route (the file has no track)."
  const std::size_t count = document.track.points.segment_count();
  std::string summary = document.from_routes
                            ? "Read " + plural(point_count, "route point", "route points") + " from " +
                                  plural(count, "route", "routes") + " (the file has no track)."
                            : "Read " + plural(point_count, "point", "points") + " in " +
                                  plural(count, "segment", "segments") + ".";
  for (const ReadWarning& w : document.warnings) summary += " " + w.message;
  return summary;
}

std::string clean_name(std::string_view utf8) {
  std::string out;
  bool pending_space = false;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (is_space(c)) {
      // Leading white space is dropped because no space is owed while out is empty. Trailing runs
      // vanish because the owed space is only written before a kept byte.
      pending_space = !out.empty();
      continue;
    }
    // Control bytes are dropped without clearing a pending space, so "a \x01b" becomes "a b".
    if (b < 0x20 || b == 0x7F) continue;
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  if (out.size() > kMaxNameBytes) {
    // Backs up over UTF-8 continuation bytes so the cut never splits a character.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string file_stem(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // The dot > 0 test keeps ".gpx" whole.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string utf8;
  append_utf8(utf8, base, TextEncoding::kUtf8);
  return clean_name(utf8);
}

void name_after_file(TrackDocument& document, std::string_view file_name) {
  document.track.name = file_stem(file_name);
  // A path ending in a slash gives an empty stem and so this fixed name.
  if (document.track.name.empty()) document.track.name = "Untitled track";
  document.name_source = NameSource::kFileName;
}

}  // namespace talvenor::engine
