/*
 * Serves the page's own files under the application's URI scheme. Each request goes first to the
 * file hand-off, which claims its one-time file addresses, and otherwise to the asset table. An
 * asset's bytes are copied into a memory stream and sent with a status, headers and a media type.
 * Installing the scheme also marks it secure and CORS-enabled in the web context's security
 * manager.
 */
#include "asset_response.h"
#include "file_handoff.h"
#include "host_parts.h"

namespace talvenor::gtk {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<HostWindow*>(data);
  // The hand-off is asked first, so its addresses never reach the asset table; before a hand-off
  // exists, every path goes to the assets.
  if (host->files && host->files->answer(request)) return;
  const AppContext* context = &host->context;
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as the root "/".
  auto asset = context->assets->resolve(path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = asset->bytes.size();
  // The asset's bytes are copied with g_memdup2 and the copy is owned by the GBytes, so the
  // response does not depend on the asset table's storage.
  GBytes* bytes = g_bytes_new_take(g_memdup2(asset->bytes.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  // Without an explicit head the web view makes up a bare one: `fetch` sees no headers at all
  // and WebAssembly's streaming compilation refuses the engine for its missing media type.
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const ResponseHeader& header : response_headers(*asset)) {
    soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  const std::string media_type(asset->media_type);
  webkit_uri_scheme_response_set_content_type(response, media_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The function's own references to the response, the stream and the bytes are dropped once the
  // request has been finished with the response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void install_asset_scheme(WebKitWebContext* web_context, HostWindow& host) {
  const AppContext& context = host.context;
  // The host pointer is registered without a destroy function, so the host must outlive the web
  // context.
  webkit_web_context_register_uri_scheme(web_context, context.scheme.c_str(), answer_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, context.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.scheme.c_str());
}

}  // namespace talvenor::gtk
