// The start-up anchor: one GTK window with a WebKitGTK view on about:blank. Prints the wall
// clock (microseconds since the epoch) when the load has finished, then exits at once.
#include <gtk/gtk.h>
#include <stdio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("%lld\n", (long long)g_get_real_time());
  fflush(stdout);
  _exit(0);
}

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 720);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_main();
  return 1;
}
