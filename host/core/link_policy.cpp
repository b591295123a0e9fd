#include "link_policy.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace talvenor {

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

bool LinkPolicy::accepts(std::string_view address) const {
  auto* code = static_cast<pcre2_code*>(code_.get());
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!match) return false;
  // Invalid UTF-8 is reported as a negative result, i.e. refused.
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(address.data()), address.size(), 0, 0, match, nullptr);
  pcre2_match_data_free(match);
  return rc > 0;
}

}  // namespace talvenor
