// Test builds only. The shipped host never compiles this file.
#include "window/window.test_hooks.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/base.glib.hpp"
#include "window/window.dialogs.hpp"
#include "window/window.file_work.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>  // last: Xlib's macros
#endif

namespace varnelo::test_hooks {
namespace {

using nlohmann::json;

std::string g_script;
// Consumed from the front, one entry for each dialog shown, so the order in the answers file must
// match the order in which dialogs appear.
std::deque<json> g_answers;
// Only ever grows, which keeps an index stored on a dialog valid until its timer fills in the rest
// of the record.
json g_dialogs = json::array();
json g_external = json::array();
int g_timeout_seconds = 60;
int g_close_requests = 0;
std::string g_start_url;
// Set at the first finished load that has a script to run; later loads in the same view do not
// start it again.
bool g_started = false;
// Tells the timeout apart: a script that never reported, or a window that stayed open after the
// report.
bool g_reported = false;
bool g_probe = false;
bool g_hold_saves = false;
// Atomic because it is raised and lowered where file commands run and read by the probe on the
// main thread.
std::atomic<int> g_held{0};
WebKitWebView* g_view = nullptr;

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(2);
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One whole line on standard output (the main thread and the workers both print).
void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cout << line << std::endl;
  std::fflush(stdout);
}

void report(json outcome) {
  // The dialogs and external addresses are copied as they stand now; anything recorded later is
  // missing from the printed line. Invalid UTF-8 is replaced in the dump, which would otherwise
  // throw.
  g_reported = true;
  outcome["dialogs"] = g_dialogs;
  outcome["external"] = g_external;
  say("VARNELO-TEST " + outcome.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A script that reported ends the process as the window would: after its running file work.
[[noreturn]] void finish(json outcome, bool after_file_work = true) {
  // Read before the outcome is moved away on the next line.
  const bool ok = outcome.value("ok", false);
  report(std::move(outcome));
  if (after_file_work) wait_for_file_work();
  // Ends the process without static destructors or exit handlers; the report line has already been
  // flushed.
  std::_Exit(ok ? 0 : 1);
}

void request_close(GtkWidget* top);

// The page's probe: answered here, on the main thread, whatever the workers are doing.
gboolean on_probe(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer) {
  GCharPtr text(jsc_value_to_string(value));
  // "release" and "close" act first, but any message gets the same reply, such as {"held": 1,
  // "dialogs": [...]}, so other text simply reads the state.
  if (text && g_str_equal(text.get(), "release")) say("VARNELO-TEST-RELEASE");
  // 'close': the window's close button, as a user clicks it while the page goes on
  if (text && g_str_equal(text.get(), "close") && g_view)
    request_close(gtk_widget_get_toplevel(GTK_WIDGET(g_view)));
  json dialogs = g_dialogs;
  json answer{{"held", g_held.load()}, {"dialogs", std::move(dialogs)}};
  auto result = adopt(jsc_value_new_from_json(jsc_value_get_context(value), answer.dump().c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

// What a window manager sends for the close button: WM_DELETE_WINDOW through the X server.
void request_close(GtkWidget* top) {
  GdkWindow* window = gtk_widget_get_window(top);
  if (!window) return;  // already closed
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_WINDOW(window)) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, here this process, so it comes back through the normal event queue.
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    // Xlib buffers requests; the flush sends this one now instead of with some later call.
    XFlush(x);
    return;
  }
#endif
  gtk_window_close(GTK_WINDOW(top));
}

// --test-close: after the report the window is closed like a user would, N clicks 300 ms
// apart, and the process ends when the window does.
void close_after_report(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  for (int i = 0; i < g_close_requests; ++i) {
    // With three requests the timers fire at 0, 300 and 600 ms. Each holds its own reference to
    // the window, so if the first click already destroyed it, the later ones still have a valid
    // object, find no GdkWindow and do nothing.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(300 * i),
        +[](gpointer data) -> gboolean {
          request_close(GTK_WIDGET(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(top), g_object_unref);
  }
}

void press_enter(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return;
  GdkDisplay* display = gdk_window_get_display(window);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The event owns this reference; gdk_event_free drops it.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = GDK_KEY_Return;
  GdkKeymapKey* raw_keys = nullptr;
  gint count = 0;
  // A hand-made event has no hardware key code, so the first keymap entry that produces Return
  // supplies the code and group. Without an entry both stay zero.
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Return, &raw_keys,
                                    &count);
  GMallocPtr<GdkKeymapKey> keys(raw_keys);
  if (keys && count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys.get()[0].keycode);
    event->key.group = static_cast<guint8>(keys.get()[0].group);
  }
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  // Handed straight to GTK, so the key press is handled before this call returns. Only the press
  // is sent, no release.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Every text a dialog shows (its own and those of the widgets it is built from).
void collect_texts(GtkWidget* widget, json& texts) {
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (text && *text) texts.push_back(text);
  } else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
    // A button with a mnemonic usually gives two entries: "_Quedarse" from here, underscore
    // included, and "Quedarse" from the label widget inside it.
    texts.push_back(gtk_button_get_label(GTK_BUTTON(widget)));
  }
  // The forall walk also visits internal children, which a foreach walk would leave out.
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer data) { collect_texts(child, *static_cast<json*>(data)); },
        &texts);
}

// The dialog's size as it is on screen, and the size of the screen's work area.
void record_size(GtkDialog* dialog, json& record) {
  gint width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
  // Starts zeroed, so a display without a monitor is recorded as a screen of [0, 0]. A dialog not
  // yet realised is measured against monitor 0.
  GdkRectangle area{};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog));
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window)
                               : gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  record["size"] = {width, height};
  record["screen"] = {area.width, area.height};
  json texts = json::array();
  collect_texts(GTK_WIDGET(dialog), texts);
  record["texts"] = texts;
}

void answer_dialog(const ShownDialog& shown) {
  // Runs as the hook for each dialog shown: takes the next answer, records it, and leaves the
  // response to a timer so that it comes from the main loop, not from inside this call. A chooser
  // with a string takes the string as a path, "enter" presses the key, and everything else becomes
  // a response code.
  json record{{"kind", shown.kind}, {"title", shown.title}, {"message", shown.message}};
  json answer = nullptr;
  bool have = !g_answers.empty();
  if (have) {
    answer = g_answers.front();
    g_answers.pop_front();
  }
  // {"after": seconds, "answer": a}: a user who takes that long to answer a
  guint delay_ms = 100;
  // {"after": 2.5, "answer": true} gives a delay of 2500 ms and the answer true. The delay applies
  // to the last route below; the path and "enter" routes keep their own fixed times.
  if (answer.is_object() && answer.contains("after")) {
    delay_ms = static_cast<guint>(answer.value("after", 0.0) * 1000);
    answer = answer.value("answer", json(nullptr));
  }
  // The unwrapped answer is stored, without its delay. An empty queue is recorded as "unanswered"
  // and then handled like null.
  record["answer"] = have ? answer : json("unanswered");
  g_dialogs.push_back(record);

  GtkDialog* dialog = shown.dialog;
  if (shown.kind == "chooser" && answer.is_string()) {
    // Like a user: select the entry, then press the button a moment later.
    auto* path = new std::string(answer.get<std::string>());
    // The callback finds the path in the dialog's data, which is set just below; that is in time
    // because timers fire only once control is back in the main loop.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 200,
        +[](gpointer data) -> gboolean {
          auto* d = static_cast<GtkDialog*>(data);
          auto* p = static_cast<std::string*>(g_object_get_data(G_OBJECT(d), "varnelo-test-path"));
          gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(d), p->c_str());
          return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog), g_object_unref);
    // From here the dialog owns the string and frees it with its data, so both timers may read it
    // while they hold their references.
    g_object_set_data_full(
        G_OBJECT(dialog), "varnelo-test-path", path,
        +[](gpointer p) { delete static_cast<std::string*>(p); });
    g_object_set_data(G_OBJECT(dialog), "varnelo-test-record",
                      GSIZE_TO_POINTER(g_dialogs.size() - 1));
    // The button once the entry is selected: a chooser loads its folder in the background,
    // on a busy machine later than the selection asks for it (tried again meanwhile).
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 100,
        +[](gpointer data) -> gboolean {
          auto* d = static_cast<GtkDialog*>(data);
          auto* p = static_cast<std::string*>(g_object_get_data(G_OBJECT(d), "varnelo-test-path"));
          // Data not yet set reads as null, hence 0, so the first tick counts as try 1.
          auto tries = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "varnelo-test-tries")) + 1;
          g_object_set_data(G_OBJECT(d), "varnelo-test-tries", GINT_TO_POINTER(tries));
          GCharPtr selected(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
          // Ticks are 100 ms apart, so the button is pressed after about 700 ms at the earliest.
          // From try 8 on, each failed check selects the file again, and at try 100, about 10
          // seconds in, the button is pressed whatever is selected.
          const bool ready = tries >= 7 && selected && *p == selected.get();
          if (!ready && tries < 100) {
            if (tries > 7) gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(d), p->c_str());
            return G_SOURCE_CONTINUE;
          }
          auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(d), "varnelo-test-record"));
          // Measured before the response, which may lead to the dialog being destroyed.
          record_size(d, g_dialogs[index]);
          gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog), g_object_unref);
    return;
  }
  // This route adds no size, screen or texts to the record.
  if (answer == "enter") {
    // Like a user pressing Enter as the dialog opens: whichever button has the focus or
    // is the default answers.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 100,
        +[](gpointer data) -> gboolean {
          press_enter(GTK_WIDGET(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog), g_object_unref);
    return;
  }
  // A message is closed with OK whatever the answer. A confirm gets OK only for a literal true;
  // false, null or another type cancels, and so does a chooser without a path.
  gint response = GTK_RESPONSE_CANCEL;
  if (shown.kind == "message" ||
      (shown.kind == "confirm" && answer.is_boolean() && answer.get<bool>()))
    response = GTK_RESPONSE_OK;
  // The timer callback is a plain C function that captures nothing, so the response and record
  // index travel as data on the dialog. Index 0 is stored as a null pointer and reads back as 0.
  g_object_set_data(G_OBJECT(dialog), "varnelo-test-response", GINT_TO_POINTER(response));
  g_object_set_data(G_OBJECT(dialog), "varnelo-test-record",
                    GSIZE_TO_POINTER(g_dialogs.size() - 1));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      +[](gpointer data) -> gboolean {
        auto* d = static_cast<GtkDialog*>(data);
        record_size(
            d, g_dialogs[GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(d), "varnelo-test-record"))]);
        gtk_dialog_response(
            d, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "varnelo-test-response")));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(dialog), g_object_unref);
}

void script_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &raw_error));
  GErrorPtr error(raw_error);
  // Does not return, so the value is valid below. A failed script ends the process without waiting
  // for file work.
  if (!value) finish({{"ok", false}, {"error", error ? error->message : "script failed"}}, false);
  // Undefined has no JSON form; a script that returns nothing reports null.
  GCharPtr text(jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0));
  json outcome{{"ok", true},
               {"value", text ? json::parse(text.get(), nullptr, false) : json(nullptr)}};
  // Also does not return. The lines below run only when closing was requested; the process then
  // goes on until the window closes and the loop ends, or the timeout fires.
  if (g_close_requests <= 0) finish(std::move(outcome));
  report(std::move(outcome));
  close_after_report(WEBKIT_WEB_VIEW(source));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || g_started || g_script.empty()) return;
  g_started = true;
  // The page's address as the script's origin: the script may import the page's modules.
  webkit_web_view_call_async_javascript_function(view, g_script.c_str(), -1, nullptr, nullptr,
                                                 webkit_web_view_get_uri(view), nullptr,
                                                 script_done, nullptr);
}

}  // namespace

// Removes the test options and closes the gaps in place, keeping the other arguments in order:
// {"app", "--test-probe", "x"} becomes {"app", "x"} with argc 2. An option that needs a value but
// comes last is left in the list. Must run before attach, which reads what is set here.
void parse_arguments(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--test-script" && i + 1 < argc) {
      g_script = read_text(argv[++i]);
    } else if (arg == "--test-answers" && i + 1 < argc) {
      // Parsing without exceptions yields a discarded value for bad text, which is not an array
      // and so ends in the same message and exit status 2.
      json answers = json::parse(read_text(argv[++i]), nullptr, false);
      if (!answers.is_array()) {
        std::cerr << "--test-answers needs a JSON array\n";
        std::exit(2);
      }
      for (auto& a : answers) g_answers.push_back(a);
    } else if (arg == "--test-start-url" && i + 1 < argc) {
      g_start_url = argv[++i];
    } else if (arg == "--test-close" && i + 1 < argc) {
      g_close_requests = std::atoi(argv[++i]);
    } else if (arg == "--test-probe") {
      g_probe = true;
    } else if (arg == "--test-hold-saves") {
      // Holding saves turns the probe on too, so the page can read how many are held and ask for
      // the release line.
      g_probe = true;
      g_hold_saves = true;
    } else if (arg == "--test-timeout" && i + 1 < argc) {
      g_timeout_seconds = std::atoi(argv[++i]);
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
}

void attach(WebKitWebView* view) {
  g_view = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // A test script runs without a user gesture, and window.open would otherwise be blocked. This
  // changes the view's settings object, so views sharing it are affected as well.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_dialog_shown_hook = answer_dialog;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (g_probe) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "varneloTest",
                                                                           nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::varneloTest",
                     G_CALLBACK(on_probe), nullptr);
  }
  if (!g_script.empty() && g_timeout_seconds > 0)
    g_timeout_add_seconds(
        static_cast<guint>(g_timeout_seconds),
        +[](gpointer) -> gboolean {
          // Without a report the process ends with status 1 and does not wait for file work, which
          // may itself be what is stuck. With a report already printed, the window failed to close
          // in time and the status is 3.
          if (!g_reported) finish({{"ok", false}, {"error", "timed out"}}, false);
          std::cerr << "VARNELO-TEST the window did not close\n";
          std::_Exit(3);
        },
        nullptr);
}

const std::string& start_url() { return g_start_url; }

// Nothing is opened; the address only shows up under "external" in the report.
void record_external_open(const std::string& uri) { g_external.push_back(uri); }

void before_file_command(const std::string& name) {
  if (!g_hold_saves || name != "save_workspace") return;
  // Raised before the line is printed, so whoever reads the line and then probes already finds
  // this save counted.
  ++g_held;
  say("VARNELO-TEST-HELD " + name);
  char byte = 0;
  // Blocks the calling thread until one byte arrives on standard input, so each byte lets one held
  // save go on. A read interrupted by a signal is retried; end of input or another error also ends
  // the wait.
  while (::read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
  --g_held;
}

// Prints how much file work is still running as the event loop ends; run_desktop calls this before
// it waits for that work, so the number can be above zero.
void loop_ended() { say("VARNELO-TEST-LOOP-ENDED " + std::to_string(running_file_work())); }

}  // namespace varnelo::test_hooks
