/*
 * Answers requests for the app's own scheme from assets held in memory. Registration gives the
 * engine a raw pointer to the app definition, and each request then takes the same path: parse the
 * address, check the host, find the asset, unpack it, reply with a stream and headers. A step that
 * fails ends the request with an error and returns at once, so a request is finished exactly once.
 */
#include "window/window.scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "app/app.hpp"
#include "base/base.glib.hpp"

namespace varnelo {
namespace {

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const AppDefinition*>(data);
  // The encoded flag leaves percent escapes alone, so an asset is looked up by the path as the
  // address spells it: "/a%20b.js" keeps its "%20".
  GUriPtr uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return fail_request(request, "Invalid address");
  std::string host = g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  std::string path = g_uri_get_path(uri.get());
  if (host != "localhost") return fail_request(request, "Asset not found: " + path);

  const AssetEntry* entry = find_asset(*app.assets, path);
  if (!entry) return fail_request(request, "Asset not found: " + path);
  auto bytes = unpack_asset(*app.assets, *entry);
  if (!bytes) return fail_request(request, bytes.error());

  const std::size_t size = bytes->size();
  // The stream may be read after this function returns, so the bytes move to the heap and the
  // GBytes deletes them with its last reference. The size is taken before the move empties the
  // source.
  auto* held = new Bytes(std::move(*bytes));
  GBytesPtr body(g_bytes_new_with_free_func(
      held->data(), size, +[](gpointer p) { delete static_cast<Bytes*>(p); }, held));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));

  std::string content_type(asset_content_type(entry->key));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              content_security_policy(entry->script_hashes).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AppDefinition& app) {
  // No copy and no destroy callback: the app definition must outlive the context. The const_cast
  // only satisfies the gpointer parameter; the handler reads it back as const.
  webkit_web_context_register_uri_scheme(context, app.app_scheme.c_str(), serve,
                                         const_cast<AppDefinition*>(&app), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app.app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app.app_scheme.c_str());
}

}  // namespace varnelo
