#include <gio/gio.h>

#include <string>
#include <vector>

#include "bridge_request.h"
#include "file_handoff.h"
#include "host_parts.h"

namespace talvenor::gtk {
namespace {

constexpr char kChannel[] = "talvenor";

// The whole of a script string as UTF-8, NUL characters included: a text read up to its first
// NUL would let "https://a.example/\0…" pass the link policy as its cut-off start.
std::string whole_string(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) text = whole_string(value);
  g_object_unref(value);
  return text;
}

std::vector<std::string> string_array_property(JSCValue* object, const char* name) {
  std::vector<std::string> items;
  JSCValue* array = jsc_value_object_get_property(object, name);
  if (jsc_value_is_array(array)) {
    JSCValue* length_value = jsc_value_object_get_property(array, "length");
    const int length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    for (int i = 0; i < length; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(array, static_cast<guint>(i));
      items.push_back(whole_string(item));
      g_object_unref(item);
    }
  }
  g_object_unref(array);
  return items;
}

// The promise resolves with undefined; any JSC value will do as the carrier.
void reply_nothing(WebKitScriptMessageReply* reply) {
  JSCContext* js = jsc_context_new();
  JSCValue* undefined = jsc_value_new_undefined(js);
  webkit_script_message_reply_return_value(reply, undefined);
  g_object_unref(undefined);
  g_object_unref(js);
}

void reply_with_number(WebKitScriptMessageReply* reply, double number) {
  JSCContext* js = jsc_context_new();
  JSCValue* value = jsc_value_new_number(js, number);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_object_unref(js);
}

void finish_launch(GObject*, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<WebKitScriptMessageReply*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    reply_nothing(reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, error->message);
    g_error_free(error);
  }
  webkit_script_message_reply_unref(reply);
}

// Messages arrive only from the host's script world in the main frame (the channel is
// registered for that world alone and its script is injected into the main frame alone); the
// origin checked is that of the document the main frame shows.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* host = static_cast<HostWindow*>(data);
  const char* page_uri = webkit_web_view_get_uri(host->view);
  BridgeRequest request{
      .window_label = host->context.main_window.label,
      .document_origin = origin_of(page_uri ? page_uri : ""),
      .module = string_property(message, "module"),
      .method = string_property(message, "method"),
      .args = string_array_property(message, "args"),
  };
  BridgeDecision decision = decide(host->context, request);
  switch (decision.kind) {
    case BridgeDecision::Kind::kRefuse:
      webkit_script_message_reply_return_error_message(reply, decision.error.c_str());
      break;
    case BridgeDecision::Kind::kOpenAddress:
      // Launches without a shell and answers as soon as the system has taken the address,
      // without waiting for the opened program.
      g_app_info_launch_default_for_uri_async(decision.address.c_str(), nullptr, nullptr, finish_launch,
                                              webkit_script_message_reply_ref(reply));
      break;
    case BridgeDecision::Kind::kReportDownload:
      host->downloads.ask(decision.address, reply);
      break;
    case BridgeDecision::Kind::kCloseWindow:
      reply_with_number(reply, 0);
      close_window(*host);
      break;
    case BridgeDecision::Kind::kToggleFullscreen:
      toggle_fullscreen(*host);
      reply_with_number(reply, 0);
      break;
    case BridgeDecision::Kind::kZoom:
      reply_with_number(reply, step_page_zoom(*host, decision.zoom));
      break;
    case BridgeDecision::Kind::kReportProcessors: {
      // Those the process may run on (its affinity), not all the machine has.
      reply_with_number(reply, g_get_num_processors());
      break;
    }
    case BridgeDecision::Kind::kTakeFiles: {
      JSCContext* js = jsc_context_new();
      const std::string batches = host->files->take_batches();
      JSCValue* value = jsc_value_new_from_json(js, batches.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_object_unref(js);
      break;
    }
    case BridgeDecision::Kind::kStopWalk:
      host->files->stop_walks();
      reply_nothing(reply);
      break;
    case BridgeDecision::Kind::kChooseFolder:
      host->files->choose_folders(reply);
      break;
  }
  return TRUE;
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* content, HostWindow& host) {
  const std::string origin_pattern = host.context.origin() + "/*";
  const char* allow_list[] = {origin_pattern.c_str(), nullptr};
  const std::string host_world(kHostScriptWorld);
  for (const StartupScript& script : host.context.startup_scripts) {
    const std::string source(script.source);
    constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto kTime = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* user_script =
        script.world == ScriptWorld::kHost
            ? webkit_user_script_new_for_world(source.c_str(), kFrames, kTime, host_world.c_str(), allow_list,
                                               nullptr)
            : webkit_user_script_new(source.c_str(), kFrames, kTime, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel,
                                                                         host_world.c_str());
  const std::string signal = std::string("script-message-with-reply-received::") + kChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &host);
}

}  // namespace talvenor::gtk
