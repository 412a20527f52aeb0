/*
 * Answers the web view's requests for the application scheme from the asset source. WebKit calls
 * serve with the pointer given at registration; serve looks the path up and hands either the file
 * or a not-found text to finish, which wraps the bytes in a stream and completes the request.
 */
#include "platform/linux/app_scheme.h"

#include <string>
#include <vector>

#include "platform/content_type.h"
#include "platform/linux/gtk_app_window.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* content_type,
            std::vector<std::uint8_t> body) {
  // The bytes move to the heap because the stream may be read after this function has returned;
  // the GBytes deletes the vector when its last reference goes.
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the references made here; the response keeps the stream, and the stream keeps the
  // bytes.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const manifest::AssetSource*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path && *raw_path ? raw_path : "/";
  if (auto content = assets.get(path)) {
    // The type is copied into a std::string because finish needs a terminated C string, which a
    // string_view does not promise.
    finish(request, 200, std::string(content_type_for(path)).c_str(), std::move(*content));
    return;
  }
  std::string text = "not found: " + path;
  finish(request, 404, "text/plain; charset=utf-8",
         std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const manifest::AssetSource& assets) {
  // The const_cast only gets the pointer through gpointer; serve reads it as const again. No
  // destroy callback is given, so ownership stays with the caller.
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve,
                                         const_cast<manifest::AssetSource*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  // Module scripts are fetched in CORS mode, so the scheme has to accept such requests.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace zefu_screenshot::platform::linux_x11
