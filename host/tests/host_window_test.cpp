// The host with its real window and web view, driven from inside the test process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
    // The first frame is the theme's background, not white; the page shows once laid out.
    EXPECT_TRUE(s.wait_until([&] { return s.start_events().size() == 2; }));
    EXPECT_EQ(s.start_events(), (std::vector<std::string>{"first-paint", "page-shown"}));
    EXPECT_EQ(s.first_frame_colour(), 0x0f1117u);
    EXPECT_STREQ(gtk_window_get_title(s.window()), "Talvenor");
    EXPECT_STREQ(webkit_web_view_get_title(s.view()), "Talvenor V0.7.3");
    EXPECT_STREQ(webkit_web_view_get_uri(s.view()), "talvenor://localhost/index.html");
    // The three libraries and the engine's WebAssembly come from the table, not the network.
    EXPECT_EQ(s.js("return [typeof JSZip, typeof h3, typeof L].join(',')"), "function,object,object");
    EXPECT_TRUE(
        s.wait_until([&] { return s.js("return document.documentElement.dataset.ready ?? ''") == "true"; }));
    // Opening a second window is refused.
    EXPECT_EQ(s.js("return String(window.open('talvenor://localhost/index.html'))"), "null");
  });
  EXPECT_EQ(status, 0);
}

// The engine reaches the page with its media type, so WebAssembly compiles it while it streams.
TEST(HostWindow, AnswersWithResponseHeaders) {
  HostSession session;
  session.run([](HostSession& s) {
    EXPECT_EQ(s.js(R"(
      const response = await fetch('/engine/talvenor-engine.wasm');
      const bytes = (await response.clone().arrayBuffer()).byteLength;
      const head = ['content-type', 'content-length', 'cache-control'].map((name) => response.headers.get(name));
      return [response.status, ...head, String(bytes) === head[1]].join(' | ');
    )"),
              "200 | application/wasm | " +
                  s.js("return String((await (await "
                       "fetch('/engine/talvenor-engine.wasm')).arrayBuffer()).byteLength)") +
                  " | no-store | true");
    EXPECT_EQ(s.js("const m = await WebAssembly.compileStreaming(fetch('/engine/talvenor-engine.wasm'));"
                   "return String(m instanceof WebAssembly.Module)"),
              "true");
    EXPECT_EQ(s.js("return (await fetch('/index.html')).headers.get('content-type')"),
              "text/html; charset=utf-8");
  });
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
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/ride?id=7", "mailto:rider@example.org"}));
    EXPECT_EQ(s.js("return location.href"), "talvenor://localhost/index.html");
  });
}

// The web view rounds the processors it tells pages; the host tells the page those it may use.
TEST(HostWindow, BridgeTellsThePageItsProcessors) {
  HostSession session;
  session.run([](HostSession& s) {
    EXPECT_EQ(s.js("return String(await talvenor.system.processors())"), std::to_string(g_get_num_processors()));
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
    EXPECT_EQ(call("talvenor.opener.open('https://-x')")
                  .rfind("rejected: argument 0 does not match the pattern", 0),
              0u);
    // A NUL or a C1 control inside the address reaches the host with the address, not as its end.
    for (const char* control : {"\\0", "\\u0085", "\\u009f"}) {
      EXPECT_EQ(call(std::string("talvenor.opener.open('https://example.org/cut") + control + "evil')"),
                "rejected: argument 0 holds a control character")
          << control;
    }
    EXPECT_EQ(call("talvenor.opener.open('https://example.org/direct')"), "resolved");
    EXPECT_TRUE(s.wait_until([&] { return s.opened_addresses().size() == 1; }));
  });
}

// The page hears how each of its downloads ended, whether it asks before or after the end.
TEST(HostWindow, DownloadOutcomesReachThePage) {
  HostSession session;
  session.run([](HostSession& s) {
    const char* download = R"(
      window.startDownload = (name) => {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob(['<gpx/>'], {type: 'application/gpx+xml'}));
        a.download = name;
        document.body.append(a);
        a.click();
        return a.href;
      };
      window.outcomeOf = async (address) => {
        const outcome = await talvenor.downloads.outcome(address);
        return JSON.stringify(outcome, Object.keys(outcome).sort());
      };
    )";
    s.js(download);
    struct Case {
      const char* name;
      const char* outcome;
    };
    const Case cases[] = {
        {"rides.gpx", R"({"fileName":"rides.gpx","outcome":"saved"})"},
        {"cancel.gpx", R"({"outcome":"cancelled"})"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(s.js(std::string("return await outcomeOf(startDownload('") + c.name + "'))"), c.outcome)
          << c.name;
    }
    const std::string failed = s.js("return await outcomeOf(startDownload('unwritable.gpx'))");
    EXPECT_EQ(failed.rfind(R"({"outcome":"failed","reason":")", 0), 0u) << failed;
    EXPECT_NE(failed.find("no-such-folder"), std::string::npos) << failed;

    // Asked only once the file is there.
    s.js("window.late = startDownload('late.gpx')");
    const auto saved = std::filesystem::path(s.download_dir()) / "late.gpx";
    EXPECT_TRUE(s.wait_until([&] { return std::filesystem::exists(saved); }));
    s.spin(300ms);
    EXPECT_EQ(s.js("return await outcomeOf(window.late)"), R"({"fileName":"late.gpx","outcome":"saved"})");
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
    EXPECT_TRUE(
        s.wait_until([&] { return s.js("return document.documentElement.dataset.ready ?? ''") == "true"; }));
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

// Frames inside the page (made from data:, blob: or srcdoc) get neither the bridge nor a channel
// to the host; page scripts reach the host only through the bridge object.
TEST(HostWindow, OnlyTheMainFrameReachesTheHost) {
  HostSession session;
  session.run([](HostSession& s) {
    const std::string result = s.js(R"(
      const probe = `<script>
        const handlers = window.webkit && window.webkit.messageHandlers;
        const channel = handlers && handlers.talvenor;
        if (channel) channel.postMessage({module: 'opener', method: 'open', args: ['https://example.org/from-frame']});
        parent.postMessage([typeof window.talvenor, typeof channel].join(' '), '*');
      <\/script>`;
      const sources = [
        (f) => (f.src = 'data:text/html,' + encodeURIComponent(probe)),
        (f) => (f.src = URL.createObjectURL(new Blob([probe], {type: 'text/html'}))),
        (f) => (f.srcdoc = probe),
      ];
      const answers = [];
      for (const give of sources) {
        const frame = document.createElement('iframe');
        const answer = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data), {once: true}));
        give(frame);
        document.body.append(frame);
        answers.push(await answer);
        frame.remove();
      }
      const handlers = window.webkit && window.webkit.messageHandlers;
      answers.push('main world: ' + typeof (handlers && handlers.talvenor));
      return answers.join(', ');
    )");
    EXPECT_EQ(result, "undefined undefined, undefined undefined, undefined undefined, main world: undefined");
    s.spin(500ms);
    EXPECT_TRUE(s.opened_addresses().empty());
  });
}

// Nothing the page's scripts do replaces the page: every loaded track would be lost.
TEST(HostWindow, RefusesToReplaceThePage) {
  HostSession session;
  session.run([](HostSession& s) {
    const char* start = "talvenor://localhost/index.html";
    s.js("window.marker = 'kept'");
    const char* attempts[] = {
        "location.href = '/other'",
        "location.href = 'talvenor://localhost/index.html?again'",
        "location.reload()",
        "location.href = 'data:text/html,replaced'",
        "location.href = URL.createObjectURL(new Blob(['replaced'], {type: 'text/html'}))",
        "location.href = 'https://example.org/'",
        "location.href = 'about:blank'",
        "location.replace('about:blank#x')",
        "window.open('about:blank', '_self')",
        "document.querySelector('form') || "
        "document.body.append(Object.assign(document.createElement('form'), "
        "{action: '/submitted', method: 'get'})); document.querySelector('form').submit()",
    };
    for (const char* attempt : attempts) {
      s.js(attempt);
      s.spin(700ms);
      EXPECT_EQ(s.js("return String(window.marker)"), "kept") << attempt;
      EXPECT_STREQ(webkit_web_view_get_uri(s.view()), start) << attempt;
    }
    // Moving within the document is no replacement.
    s.js("location.hash = '#fog'");
    s.spin(300ms);
    EXPECT_EQ(s.js("return location.hash + ' ' + window.marker"), "#fog kept");
  });
}

std::vector<std::string> button_labels(GtkDialog* dialog) {
  std::vector<std::string> labels;
  GtkWidget* any = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK);
  if (!any) return labels;
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(any)));
  for (GList* item = buttons; item; item = item->next) {
    if (GTK_IS_BUTTON(item->data)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(item->data)));
  }
  g_list_free(buttons);
  return labels;
}

std::string dialog_text(GtkDialog* dialog, const char* property) {
  gchar* text = nullptr;
  g_object_get(dialog, property, &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// The page's confirm() and alert() are the application's own dialogs.
TEST(HostWindow, ScriptDialogsAreTheApplications) {
  HostSession session;
  session.run([](HostSession& s) {
    struct Case {
      const char* script;
      const char* message;
      std::vector<std::string> buttons;
      GtkResponseType answer;
      const char* result;
    };
    const Case cases[] = {
        {"return String(confirm('Remove all 3 tracks?'))",
         "Remove all 3 tracks?",
         {"_Cancel", "_OK"},
         GTK_RESPONSE_OK,
         "true"},
        {"return String(confirm('Remove all 3 tracks?'))",
         "Remove all 3 tracks?",
         {"_Cancel", "_OK"},
         GTK_RESPONSE_CANCEL,
         "false"},
        {"return String(alert('Nothing to save.'))",
         "Nothing to save.",
         {"_OK"},
         GTK_RESPONSE_OK,
         "undefined"},
    };
    for (const Case& c : cases) {
      auto script = s.start_js(c.script);
      ASSERT_TRUE(s.wait_until([&] { return s.dialog() != nullptr; })) << c.script;
      GtkDialog* dialog = s.dialog();
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Talvenor");
      EXPECT_EQ(dialog_text(dialog, "text"), c.message);
      EXPECT_EQ(button_labels(dialog), c.buttons);
      gtk_dialog_response(dialog, c.answer);
      EXPECT_EQ(s.finish_js(*script), c.result) << c.script;
      EXPECT_TRUE(s.wait_until([&] { return s.dialog() == nullptr; }));
    }
  });
}

// Standard error of this process, captured while it lives.
class CapturedStderr {
 public:
  CapturedStderr() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) { dup2(fileno(file_), STDERR_FILENO); }
  ~CapturedStderr() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
  }
  std::string text() const {
    std::fflush(stderr);
    std::string out;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// A web process that dies leaves no frozen window: the user is told, the reason is logged and
// the page can be loaded again.
// Should another document ever be shown in the main frame (here markup the test hands the web
// view under an address of the page origin: no answer comes for the checks to refuse), the start
// page is loaded again.
TEST(HostWindow, LoadsTheStartPageAgainWhenItIsLost) {
  HostSession session;
  session.run([](HostSession& s) {
    CapturedStderr log;
    s.js("window.marker = 'old page'");
    webkit_web_view_load_html(s.view(), "<p>lost</p>", "talvenor://localhost/lost");
    // The old page is ready too until the load replaces it: wait for a new one that is ready.
    EXPECT_TRUE(s.wait_until(
        [&] {
          return s.js("return `${window.marker}:${document.documentElement.dataset.ready ?? ''}`") == "undefined:true";
        },
        std::chrono::seconds(30)))
        << log.text();
    EXPECT_STREQ(webkit_web_view_get_uri(s.view()), "talvenor://localhost/index.html");
    EXPECT_NE(log.text().find("the page was replaced with talvenor://localhost/lost; loading it again"), std::string::npos)
        << log.text();
  });
}

TEST(HostWindow, RecoversFromALostWebProcess) {
  HostSession session;
  session.run([](HostSession& s) {
    CapturedStderr log;
    s.js("window.marker = 'old page'");
    const auto processes = HostSession::web_processes();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes) kill(pid, SIGKILL);

    ASSERT_TRUE(s.wait_until([&] { return s.dialog() != nullptr; }));
    GtkDialog* dialog = s.dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Talvenor");
    EXPECT_EQ(dialog_text(dialog, "text"), "The page stopped working");
    EXPECT_NE(dialog_text(dialog, "secondary-text").find("crashed"), std::string::npos);
    EXPECT_NE(log.text().find("the web view's process crashed"), std::string::npos) << log.text();
    gtk_window_activate_default(GTK_WINDOW(dialog));  // "Reload"

    // The old page is ready too until the load replaces it: wait for a new one that is ready.
    EXPECT_TRUE(s.wait_until(
        [&] {
          return s.js("return `${window.marker}:${document.documentElement.dataset.ready ?? ''}`") == "undefined:true";
        },
        std::chrono::seconds(30)))
        << log.text();
    EXPECT_STREQ(webkit_web_view_get_uri(s.view()), "talvenor://localhost/index.html");
    EXPECT_EQ(s.dialog(), nullptr);
  });
}

}  // namespace
}  // namespace talvenor::testing
