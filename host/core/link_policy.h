// Which addresses the page may hand to the system's default handler: an address must begin with
// mailto:, tel:, http:// or https://, then at least one word character (letters of any script
// count), then at least one more character other than a line break. On top of the pattern, an
// address is refused when it holds a control character anywhere (a line break or an escape
// sequence would reach the handler's command line), and a mailto: address is refused when it
// asks the mail program to attach a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

class LinkPolicy {
 public:
  static constexpr std::string_view kPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

  // Compiles `pattern` as UTF-8 with Unicode properties; nothing when it does not compile.
  static std::optional<LinkPolicy> compile(std::string_view pattern = kPattern);

  // Why `address` is refused; nothing when it is accepted.
  std::optional<std::string> refusal(std::string_view address) const;
  bool accepts(std::string_view address) const { return !refusal(address); }
  const std::string& pattern() const { return pattern_; }

 private:
  struct CodeDeleter {
    void operator()(void* code) const;
  };
  LinkPolicy(std::string pattern, void* code) : pattern_(std::move(pattern)), code_(code, CodeDeleter{}) {}

  bool matches(std::string_view address) const;

  std::string pattern_;
  std::shared_ptr<void> code_;
};

}  // namespace talvenor
