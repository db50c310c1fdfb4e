// The start-up anchor: one GTK window with a WebKitGTK view on an empty page, in a web context
// of the app's own kind: a persistent website data manager (its folders under the XDG data and
// cache homes), the sandbox, the document-viewer cache model, and the page served from a custom
// scheme registered secure and CORS-enabled, with an explicit Content-Type. With --plain: the
// default context on about:blank instead. Prints the wall clock (microseconds since the epoch)
// when the load has finished, then exits at once.
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, (gssize)strlen(kPage), NULL);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)strlen(kPage));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("%lld\n", (long long)g_get_real_time());
  fflush(stdout);
  _exit(0);
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  const gboolean plain = argc > 1 && strcmp(argv[1], "--plain") == 0;
  char* data_dir = g_build_filename(g_get_user_data_dir(), "blank-page", NULL);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), "blank-page", NULL);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "blank", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "blank");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "blank");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 720);
  GtkWidget* view =
      plain ? webkit_web_view_new()
            : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  // As the app does: the load first, so the web process starts while the window maps.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           plain ? "about:blank" : "blank://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}
