// The address pattern, the permission table and the bridge decisions built on them.
#include "link_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "app_context.h"
#include "bridge_request.h"
#include "semver.h"

namespace talvenor {
namespace {

// compile() yields something that tests as true only on success, so ASSERT_TRUE ends the test
// before the loop dereferences a failed result.
TEST(LinkPolicy, AddressPattern) {
  auto policy = LinkPolicy::compile();
  ASSERT_TRUE(policy);
  struct Case {
    const char* address;
    bool accepted;
  };
  const Case cases[] = {
      {"http://example.org", true},
      {"https://example.org/path?q=1", true},
      {"mailto:someone@example.org", true},
      {"tel:+420123456789", false},  // '+' is not a word character
      {"tel:00420123", true},
      {"https://-x", false},
      {"https://a", false},
      {"https://ab", true},
      {"https://\xC3\xA4x.example", true},          // ä: a letter of another script is a word character
      {"https://\xD0\xBF\xD1\x80.example", true},   // Cyrillic
      {"https://\xE4\xBE\x8B.\xE4\xBE\x8B", true},  // CJK
      {"https://a\nb", false},                      // a line break right after the first word character
      {"ftp://example.org", false},
      {"javascript:alert(1)", false},
      {"talvenor://localhost/index.html", false},
      {"HTTPS://example.org", false},  // the prefix is matched as written
      {" https://example.org", false},
      {"", false},
      {"https://\xFF\xFE", false},  // not UTF-8
      // Control characters anywhere: line breaks, escape sequences, DEL, C1 controls.
      {"https://ab\n", false},
      {"https://example.org/a\r\nX-Injected: 1", false},
      {"https://example.org/\x1B[31mred", false},
      {"https://example.org/\t", false},
      {"https://example.org/\x7F", false},
      {"https://example.org/\xC2\x85", false},  // U+0085, next line
      {"https://example.org/\xC2\xA0", true},   // U+00A0, a no-break space, is no control
      {"https://example.org/a%0Ab", true},      // an escaped line break is plain text
      // Mail programs read attach=/attachment= as files to send along.
      {"mailto:rider@example.org?attach=/etc/passwd", false},
      {"mailto:rider@example.org?subject=Hi&attachment=~/.ssh/id_rsa", false},
      {"mailto:rider@example.org?ATTACH=/etc/passwd", false},
      {"mailto:rider@example.org?%61ttach=/etc/passwd", false},
      {"mailto:rider@example.org?subject=attach&body=attachment", true},  // only the field names count
      {"mailto:rider@example.org?subject=Hello&cc=team@example.org", true},
      {"https://example.org/?attach=1", true},  // only mailto: hands files to a program
  };
  // EXPECT rather than ASSERT lets every case run in one pass, and streaming the address names the
  // case that failed.
  for (const Case& c : cases) EXPECT_EQ(policy->accepts(c.address), c.accepted) << c.address;
}

// Every C0 control (NUL included), DEL and every C1 control is refused wherever it stands; the
// code points either side of those ranges pass. The address is built with its length, so a NUL
// stays inside it as it does in the bridge's string.
TEST(LinkPolicy, ControlCharactersAtTheirBoundaries) {
  auto policy = LinkPolicy::compile();
  ASSERT_TRUE(policy);
  // Builds UTF-8 for code points below 0x800 only, which covers every case here (the largest is
  // 0xFF). For example, 0x85 gives 0xC0 | (0x85 >> 6) = 0xC2 and 0x80 | (0x85 & 0x3F) = 0x85, the
  // same two bytes as the U+0085 case in the previous test.
  const auto utf8 = [](char32_t code) {
    std::string out;
    // ASCII takes one byte. For 0x00 that byte is NUL, and std::string keeps it because its
    // length, not a terminator, bounds it.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  };
  struct Case {
    char32_t code;
    bool accepted;
  };
  // Each range is tested at both ends and just outside them. 0x1F is refused and 0x20 passes; 0x7E
  // passes and 0x7F is refused; 0x80 through 0x9F are refused and 0xA0 passes; 0xFF stands for the
  // rest of Latin-1.
  const Case cases[] = {
      {0x00, false}, {0x01, false}, {0x09, false}, {0x0A, false}, {0x1B, false},
      {0x1F, false}, {0x20, true},  {0x7E, true},  {0x7F, false}, {0x80, false},
      {0x85, false}, {0x9F, false}, {0xA0, true},  {0xFF, true},
  };
  for (const Case& c : cases) {
    // The same character goes into four places: between path letters, at the end of the path,
    // between host and path, and inside the mailto local part. A refusal must therefore not depend
    // on where the character stands.
    for (const std::string& address :
         {"https://example.org/a" + utf8(c.code) + "b", "https://example.org/" + utf8(c.code),
          "https://example.org" + utf8(c.code) + "/evil.example", "mailto:rider" + utf8(c.code) + "@x.org"}) {
      // The code is printed in hex and the stream is switched back to decimal for the size. For
      // U+0000 in the first form the size is 23 bytes, which shows the NUL was kept.
      EXPECT_EQ(policy->accepts(address), c.accepted)
          << "U+" << std::hex << static_cast<unsigned>(c.code) << " in an address of " << std::dec
          << address.size() << " bytes";
    }
  }
}

// Each operation is tried once as granted and well formed, then with a wrong argument count, a
// foreign origin or a foreign window, and each variant must be refused.
TEST(BridgeDecision, AnswersOnlyGrantedAndValidRequestsFromThePageOrigin) {
  ContextResult built = build_app_context();
  ASSERT_TRUE(built.context) << built.error;
  const AppContext& context = *built.context;
  // The origin is read from the built context, so the granted cases follow whatever origin the
  // context holds rather than a literal.
  const std::string origin = context.origin();
  using Kind = BridgeDecision::Kind;
  struct Case {
    const char* what;
    BridgeRequest request;
    Kind kind;
    // This is a substring expected in the decision's error. An empty string matches any error,
    // because find("") returns 0, so granted cases do not check that the error is empty.
    const char* error_part;
  };
  // A request names a window, an origin, a group and operation pair, and its arguments. The
  // refusal text for log.info shows that the pair is checked as one name.
  const Case cases[] = {
      {"link", {"main", origin, "opener", "open", {"https://example.org/x"}}, Kind::kOpenAddress, ""},
      {"bad address",
       {"main", origin, "opener", "open", {"https://-x"}},
       Kind::kRefuse,
       "argument 0 does not match the pattern ^(("},
      {"line break",
       {"main", origin, "opener", "open", {"https://example.org/\nx"}},
       Kind::kRefuse,
       "control character"},
      {"attachment",
       {"main", origin, "opener", "open", {"mailto:a@example.org?attach=/etc/passwd"}},
       Kind::kRefuse,
       "attach a file"},
      {"download outcome",
       {"main", origin, "downloads", "outcome", {"blob:talvenor://localhost/1"}},
       Kind::kReportDownload,
       ""},
      {"outcome without address",
       {"main", origin, "downloads", "outcome", {}},
       Kind::kRefuse,
       "the download's address"},
      {"processors", {"main", origin, "system", "processors", {}}, Kind::kReportProcessors, ""},
      {"processors with an argument", {"main", origin, "system", "processors", {"8"}}, Kind::kRefuse, "no argument"},
      {"handed files", {"main", origin, "files", "take", {}}, Kind::kTakeFiles, ""},
      {"stop the walk", {"main", origin, "files", "stop", {}}, Kind::kStopWalk, ""},
      {"choose a folder", {"main", origin, "files", "chooseFolder", {}}, Kind::kChooseFolder, ""},
      {"choose a named folder", {"main", origin, "files", "chooseFolder", {"/etc"}}, Kind::kRefuse, "no argument"},
      {"handed files from elsewhere", {"main", "https://example.org", "files", "take", {}}, Kind::kRefuse, "not allowed"},
      {"processors from elsewhere",
       {"main", "https://example.org", "system", "processors", {}},
       Kind::kRefuse,
       "not allowed"},
      {"close", {"main", origin, "window", "close", {}}, Kind::kCloseWindow, ""},
      {"full screen", {"main", origin, "window", "toggleFullscreen", {}}, Kind::kToggleFullscreen, ""},
      {"full screen with an argument",
       {"main", origin, "window", "toggleFullscreen", {"true"}},
       Kind::kRefuse,
       "no argument"},
      {"zoom", {"main", origin, "window", "zoom", {"in"}}, Kind::kZoom, ""},
      {"zoom to a number", {"main", origin, "window", "zoom", {"2"}}, Kind::kRefuse, "in, out or reset"},
      {"zoom without a step", {"main", origin, "window", "zoom", {}}, Kind::kRefuse, "in, out or reset"},
      {"close from elsewhere", {"main", "https://example.org", "window", "close", {}}, Kind::kRefuse, "not allowed"},
      {"window operation not granted",
       {"main", origin, "window", "setTitle", {"x"}},
       Kind::kRefuse,
       "not allowed"},
      {"outcome from elsewhere",
       {"main", "https://example.org", "downloads", "outcome", {"blob:x"}},
       Kind::kRefuse,
       "not allowed"},
      {"other origin",
       {"main", "https://example.org", "opener", "open", {"https://example.org/x"}},
       Kind::kRefuse,
       "not allowed"},
      {"other window",
       {"second", origin, "opener", "open", {"https://example.org/x"}},
       Kind::kRefuse,
       "not allowed"},
      {"logging", {"main", origin, "log", "info", {"hello"}}, Kind::kRefuse, "log.info not allowed"},
      {"unknown", {"main", origin, "shell", "execute", {"ls"}}, Kind::kRefuse, "not allowed"},
      {"no argument", {"main", origin, "opener", "open", {}}, Kind::kRefuse, "exactly one"},
  };
  for (const Case& c : cases) {
    BridgeDecision decision = decide(context, c.request);
    EXPECT_EQ(decision.kind, c.kind) << c.what;
    EXPECT_NE(decision.error.find(c.error_part), std::string::npos) << c.what << ": " << decision.error;
    // Only the open and download cases reach this check, and both carry exactly one argument, so
    // args[0] exists and the address must pass through unchanged.
    if (c.kind == Kind::kOpenAddress || c.kind == Kind::kReportDownload) EXPECT_EQ(decision.address, c.request.args[0]);
    // The only case that reaches kZoom passes "in", so kIn is the only step to expect.
    if (c.kind == Kind::kZoom) EXPECT_EQ(decision.zoom, ZoomStep::kIn);
  }
}

TEST(BridgeDecision, OriginOfAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"talvenor://localhost/index.html", "talvenor://localhost"},
      {"talvenor://localhost", "talvenor://localhost"},
      {"https://example.org:8080/a?b#c", "https://example.org:8080"},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& [address, origin] : cases) EXPECT_EQ(origin_of(address), origin) << address;
}

TEST(AppContext, BuildTimeSettings) {
  ContextResult built = build_app_context_on_large_stack();
  ASSERT_TRUE(built.context) << built.error;
  const AppContext& context = *built.context;
  EXPECT_EQ(context.name, "Talvenor");
  // Designated initializers set only major, minor and patch, so the pre-release and build parts
  // keep their defaults.
  EXPECT_EQ(context.version, (SemVer{.major = 0, .minor = 7, .patch = 3}));
  EXPECT_EQ(context.description, "Talvenor - GPX track visualization and analysis");
  EXPECT_EQ(context.agent_comment(), "(+https://code.example.org/marrowen/talvenor)");
  EXPECT_EQ(context.main_window.label, "main");
  EXPECT_EQ(context.main_window.title, "Talvenor");
  EXPECT_EQ(context.start_uri(), "talvenor://localhost/index.html");
  // The bridge's channel in the host's own world; the bridge and the link-click script in the page's.
  ASSERT_EQ(context.startup_scripts.size(), 3u);
  EXPECT_EQ(context.startup_scripts[0].world, ScriptWorld::kHost);
  EXPECT_EQ(context.startup_scripts[1].world, ScriptWorld::kPage);
  EXPECT_EQ(context.startup_scripts[2].world, ScriptWorld::kPage);
  EXPECT_EQ(context.main_window.background, "#0f1117");
  EXPECT_EQ(context.window_icons.size(), 7u);
  // rfind with position 0 can only match at the start, so this checks a prefix. An empty allowlist
  // passes vacuously.
  for (const std::string& pattern : context.cors_allowlist)
    EXPECT_EQ(pattern.rfind("https://", 0), 0u) << pattern;
}

// Refused forms: too few or too many parts, a leading zero, a non-digit, an empty pre-release or
// an empty dot-separated identifier, a number too large to hold, and the empty string.
TEST(SemVer, Parsing) {
  struct Case {
    const char* text;
    std::optional<SemVer> expected;
  };
  const Case cases[] = {
      {"0.7.3", SemVer{.major = 0, .minor = 7, .patch = 3}},
      {"1.0.0-rc.1+build.5",
       SemVer{.major = 1, .minor = 0, .patch = 0, .pre_release = "rc.1", .build = "build.5"}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.x", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_semver(c.text), c.expected) << c.text;
    // The round trip is checked only for accepted text: to_string must reproduce the input
    // exactly, including the pre-release after '-' and the build after '+'.
    if (c.expected) EXPECT_EQ(c.expected->to_string(), c.text);
  }
}

}  // namespace
}  // namespace talvenor
