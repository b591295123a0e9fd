// The rules the host applies to what the page does: which loads may replace it, and how the
// page's questions about its downloads meet the downloads' ends.
#include <gtest/gtest.h>

#include "download_ledger.h"
#include "navigation_policy.h"

namespace talvenor {
namespace {

constexpr char kOrigin[] = "talvenor://localhost";
constexpr char kStart[] = "talvenor://localhost/index.html";

TEST(NavigationPolicy, OnlyThePageOriginAndLocalContentLoadInFrames) {
  const NavigationPolicy policy(kOrigin, kStart);
  const std::pair<const char*, bool> cases[] = {
      {"talvenor://localhost/index.html", true},
      {"talvenor://localhost/other", true},
      {"talvenor://localhost", true},
      {"talvenor://localhost?x", true},
      {"blob:talvenor://localhost/5e1b", true},
      {"data:text/html,<p>hi</p>", true},
      {"about:srcdoc", true},
      {"about:blank", false},  // shown without an answer to refuse: in the main frame it would replace the page
      {"about:blank#x", false},
      {"about:", false},
      {"about:srcdocx", false},
      {"talvenor://localhost.example.org/index.html", false},  // a host that only begins alike
      {"talvenor://other/index.html", false},
      {"https://example.org/", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& [target, allowed] : cases) EXPECT_EQ(policy.may_navigate(target), allowed) << target;
}

TEST(NavigationPolicy, OnlyTheHostsOwnLoadsReplaceThePage) {
  NavigationPolicy policy(kOrigin, kStart);
  struct Step {
    const char* what;
    bool host_load;  // the host announces a load of the start page first
    const char* target;
    bool replaces;
  };
  const Step steps[] = {
      {"a script before the first load", false, kStart, false},
      {"the first load", true, kStart, true},
      {"a reload by script", false, kStart, false},
      {"another path of the page origin", false, "talvenor://localhost/other", false},
      {"generated content", false, "data:text/html,x", false},
      {"a blob", false, "blob:talvenor://localhost/5e1b", false},
      {"an announced load of another address", true, "talvenor://localhost/other", false},
      {"the load after a lost web process", true, kStart, true},
      {"the same address once more", false, kStart, false},
  };
  for (const Step& step : steps) {
    if (step.host_load) policy.expect_host_load();
    EXPECT_EQ(policy.may_replace_page(step.target), step.replaces) << step.what;
  }
}

// A shown document other than the start page (a fragment of it aside) means the page was lost.
TEST(NavigationPolicy, TheMainFrameHoldsOnlyTheStartPage) {
  const NavigationPolicy policy(kOrigin, kStart);
  const std::pair<const char*, bool> cases[] = {
      {kStart, true},
      {"talvenor://localhost/index.html#fog", true},
      {"about:blank", false},
      {"talvenor://localhost/index.html?again", false},
      {"talvenor://localhost/index.htmlx", false},
      {"talvenor://localhost/", false},
      {"talvenor://localhost", false},
      {"data:text/html,x", false},
      {"", false},
  };
  for (const auto& [address, holds] : cases) EXPECT_EQ(policy.holds_page(address), holds) << address;
}

TEST(DownloadLedger, PairsQuestionsAndEndsInEitherOrder) {
  DownloadLedger ledger;
  const auto saved = DownloadOutcome::saved("rides.zip");
  const auto cancelled = DownloadOutcome::cancelled();
  const auto failed = DownloadOutcome::failed("disk full");

  // The question first: the end answers it.
  EXPECT_EQ(ledger.ask("blob:a", 1), std::nullopt);
  EXPECT_EQ(ledger.settle("blob:a", saved), (std::vector<DownloadLedger::Waiter>{1}));
  // The end first: the question is answered at once, and only once.
  EXPECT_TRUE(ledger.settle("blob:b", cancelled).empty());
  EXPECT_EQ(ledger.ask("blob:b", 2), cancelled);
  EXPECT_EQ(ledger.ask("blob:b", 3), std::nullopt);
  EXPECT_EQ(ledger.settle("blob:b", failed), (std::vector<DownloadLedger::Waiter>{3}));
  // Two questions about one download are both answered; other downloads are not touched.
  ledger.ask("blob:c", 4);
  ledger.ask("blob:c", 5);
  ledger.ask("blob:d", 6);
  EXPECT_EQ(ledger.settle("blob:c", failed), (std::vector<DownloadLedger::Waiter>{4, 5}));
  // A replaced page leaves its open questions to be answered with an error.
  EXPECT_EQ(ledger.reset(), (std::vector<DownloadLedger::Waiter>{6}));
  EXPECT_TRUE(ledger.settle("blob:d", saved).empty());
}

TEST(DownloadLedger, KeepsOnlyTheMostRecentUnclaimedOutcomes) {
  DownloadLedger ledger;
  const std::size_t extra = 5;
  for (std::size_t i = 0; i < DownloadLedger::kKeptOutcomes + extra; ++i) {
    ledger.settle("blob:" + std::to_string(i), DownloadOutcome::saved(std::to_string(i)));
  }
  EXPECT_EQ(ledger.ask("blob:0", 1), std::nullopt);
  EXPECT_EQ(ledger.ask("blob:" + std::to_string(extra), 2), DownloadOutcome::saved(std::to_string(extra)));
}

TEST(DownloadLedger, OutcomeNames) {
  EXPECT_STREQ(outcome_name(DownloadOutcome::Kind::kSaved), "saved");
  EXPECT_STREQ(outcome_name(DownloadOutcome::Kind::kCancelled), "cancelled");
  EXPECT_STREQ(outcome_name(DownloadOutcome::Kind::kFailed), "failed");
}

}  // namespace
}  // namespace talvenor
