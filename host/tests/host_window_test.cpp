// The host with its real window and web view, driven from inside the test process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/host_session.h"

namespace talvenor::testing {
namespace {

using namespace std::chrono_literals;

TEST(HostWindow, LoadsThePageFromTheAssetTable) {
  HostSession session;
  int status = session.run([](HostSession& s) {
    EXPECT_STREQ(gtk_window_get_title(s.window()), "Talvenor");
    EXPECT_STREQ(webkit_web_view_get_title(s.view()), "Talvenor V0.7.3");
    EXPECT_STREQ(webkit_web_view_get_uri(s.view()), "talvenor://localhost/index.html");
    // The three libraries and the engine's WebAssembly come from the table, not the network.
    EXPECT_EQ(s.js("return [typeof JSZip, typeof h3, typeof L].join(',')"), "function,object,object");
    EXPECT_TRUE(s.wait_until([&] { return s.js("return document.documentElement.dataset.ready ?? ''") == "true"; }));
    // Opening a second window is refused.
    EXPECT_EQ(s.js("return String(window.open('talvenor://localhost/index.html'))"), "null");
  });
  EXPECT_EQ(status, 0);
}

TEST(HostWindow, KeepsItsMinimumSize) {
  HostSession session;
  session.run([](HostSession& s) {
    int width = 0, height = 0;
    gtk_window_get_size(s.window(), &width, &height);
    EXPECT_EQ(width, 1400);
    EXPECT_EQ(height, 900);
    gtk_window_resize(s.window(), 400, 300);
    s.spin(300ms);
    gtk_window_get_size(s.window(), &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    gtk_window_resize(s.window(), 1000, 700);
    s.spin(300ms);
    gtk_window_get_size(s.window(), &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
  });
}

// A click anywhere inside a "_blank" anchor hands the address to the system's handler and leaves
// the page as it was; refused addresses and ordinary links are not handed over, and an ordinary
// link to another address does not replace the page.
TEST(HostWindow, NewWindowLinksReachTheSystemHandler) {
  HostSession session;
  session.run([](HostSession& s) {
    const std::string result = s.js(R"(
      const add = (href, target) => {
        const a = document.createElement('a');
        a.href = href;
        if (target) a.target = target;
        const inner = document.createElement('span');
        inner.textContent = 'link';
        a.append(inner);
        document.body.append(a);
        return inner;
      };
      add('https://-x', '_blank').click();
      add('ftp://example.org/file', '_blank').click();
      add('mailto:rider@example.org', '').click();
      add('https://example.org/same-window', '').click();
      add('https://example.org/ride?id=7', '_blank').click();
      add('mailto:rider@example.org', '_blank').click();
      return location.href;
    )");
    EXPECT_EQ(result, "talvenor://localhost/index.html");
    EXPECT_TRUE(s.wait_until([&] { return s.opened_addresses().size() >= 2; }));
    s.spin(300ms);
    // Each launch is independent of the others, so they may finish in either order.
    auto opened = s.opened_addresses();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/ride?id=7", "mailto:rider@example.org"}));
    EXPECT_EQ(s.js("return location.href"), "talvenor://localhost/index.html");
  });
}

TEST(HostWindow, BridgeRefusesWhatIsNotGranted) {
  HostSession session;
  session.run([](HostSession& s) {
    const char* settle = "return await %s.then(() => 'resolved', (e) => 'rejected: ' + e.message)";
    auto call = [&](const std::string& expression) {
      char body[512];
      std::snprintf(body, sizeof body, settle, expression.c_str());
      return s.js(body);
    };
    EXPECT_EQ(call("talvenor.log.info('hello')").rfind("rejected: log.info not allowed", 0), 0u);
    EXPECT_EQ(call("talvenor.opener.open('https://-x')").rfind("rejected: argument 0 does not match the pattern", 0), 0u);
    EXPECT_EQ(call("talvenor.opener.open('https://example.org/direct')"), "resolved");
    EXPECT_TRUE(s.wait_until([&] { return s.opened_addresses().size() == 1; }));
  });
}

TEST(HostWindow, PageDownloadsAreSavedWhereChosen) {
  HostSession session;
  session.run([](HostSession& s) {
    s.js(R"(
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['<gpx/>'], {type: 'application/gpx+xml'}));
      a.download = 'rides.gpx';
      document.body.append(a);
      a.click();
    )");
    const auto saved = std::filesystem::path(s.download_dir()) / "rides.gpx";
    auto contents = [&] {
      std::ifstream in(saved);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    };
    EXPECT_TRUE(s.wait_until([&] { return contents() == "<gpx/>"; })) << saved;
  });
}

// The page reads documents in workers started from a Blob address, which must run under the
// host's own scheme; documents chosen together load through them.
TEST(HostWindow, IntakeReadsDocumentsInWorkers) {
  HostSession session;
  session.run([](HostSession& s) {
    EXPECT_TRUE(s.wait_until([&] { return s.js("return document.documentElement.dataset.ready ?? ''") == "true"; }));
    const std::string result = s.js(R"(
      const ride = (name, lat) => new TextEncoder().encode(
        `<gpx version="1.1"><trk><name>${name}</name><trkseg><trkpt lat="${lat}" lon="8"/><trkpt lat="${lat + 0.001}" lon="8"/></trkseg></trk></gpx>`);
      const { intake, library } = window.talvenorPage;
      const workers = await intake.readsInWorkers();
      await intake.loadFiles([{ name: 'one.gpx', bytes: ride('One', 47) }, { name: 'two.gpx', bytes: ride('Two', 48) }]);
      return [workers, library.tracks().map((t) => t.name).join('+')].join(' ');
    )");
    EXPECT_EQ(result, "true One+Two");
  });
}

}  // namespace
}  // namespace talvenor::testing
