#include "link_policy.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>

#include "asset_table.h"

namespace talvenor {
namespace {

// C0 controls, DEL and the C1 controls (U+0080..U+009F, two bytes in UTF-8: C2 80..C2 9F).
bool holds_control_character(std::string_view address) {
  for (std::size_t i = 0; i < address.size(); ++i) {
    const auto byte = static_cast<unsigned char>(address[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < address.size()) {
      const auto next = static_cast<unsigned char>(address[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// True when a mailto: address carries a header field whose name begins with "attach"
// ("attach", "attachment", ...): mail programs take those as files to attach. Field names are
// compared percent-decoded and without case, as mail programs read them.
bool asks_for_attachment(std::string_view address) {
  constexpr std::string_view kMailto = "mailto:";
  if (address.substr(0, kMailto.size()) != kMailto) return false;
  const auto query = address.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view fields = address.substr(query + 1);
  while (!fields.empty()) {
    const auto end = fields.find('&');
    const std::string_view field = fields.substr(0, end);
    std::string name = percent_decode(field.substr(0, field.find('=')));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto first = name.find_first_not_of(" \t");
    if (first != std::string::npos && name.compare(first, 6, "attach") == 0) return true;
    if (end == std::string_view::npos) break;
    fields.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

void LinkPolicy::CodeDeleter::operator()(void* code) const {
  pcre2_code_free(static_cast<pcre2_code*>(code));
}

std::optional<LinkPolicy> LinkPolicy::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!code) return std::nullopt;
  return LinkPolicy(std::string(pattern), code);
}

bool LinkPolicy::matches(std::string_view address) const {
  auto* code = static_cast<pcre2_code*>(code_.get());
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!match) return false;
  // Invalid UTF-8 is reported as a negative result, i.e. refused.
  int rc =
      pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(address.data()), address.size(), 0, 0, match, nullptr);
  pcre2_match_data_free(match);
  return rc > 0;
}

std::optional<std::string> LinkPolicy::refusal(std::string_view address) const {
  if (!matches(address)) return "argument 0 does not match the pattern " + pattern_;
  if (holds_control_character(address)) return std::string("argument 0 holds a control character");
  if (asks_for_attachment(address)) return std::string("argument 0 asks the mail program to attach a file");
  return std::nullopt;
}

}  // namespace talvenor
