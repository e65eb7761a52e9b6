#include "platform/gtk_webkit/asset_scheme.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "assets/asset_server.hpp"
#include "web/app_origin.hpp"

namespace keyvane::platform::gtk_webkit {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish_with_asset(WebKitURISchemeRequest* request, assets::ServedAsset served) {
  // The decoded bytes move into the response as they are; GLib frees them when WebKit is done.
  auto* body = new std::vector<std::uint8_t>(std::move(served.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const std::string content_type(served.content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // Also as a header, so the page's fetch() sees the type like any served response.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Frames may show only our own pages: a frame of another site would be a page that runs
  // without the user, and its navigations could reach the URL opener. Scripts, styles and
  // fonts stay unrestricted.
  soup_message_headers_append(headers, "Content-Security-Policy", "frame-src 'self'");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, const ShellState* state) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !web::is_app_origin(uri)) {
    finish_with_error(request, "Only " + std::string(config::kAppOrigin) + " is served");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = assets::serve_asset(state->setup->assets, path == nullptr ? "" : path);
  if (!served) {
    finish_with_error(request, served.error());
    return;
  }
  finish_with_asset(request, std::move(*served));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer user_data) {
  // Nothing may unwind into WebKit's C frames.
  try {
    serve(request, static_cast<const ShellState*>(user_data));
  } catch (const std::exception& error) {
    finish_with_error(request, error.what());
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, ShellState& state) {
  const std::string scheme(config::kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_asset_request, &state,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace keyvane::platform::gtk_webkit
