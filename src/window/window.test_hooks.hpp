#pragma once
// Test builds only (VARNELO_TEST_HOOKS): a script runner that evaluates a script in
// the loaded page and prints its result, a queue of answers for native dialogs, and
// (--test-close N) N window-manager close requests once the script has reported.
// --test-probe gives the page `window.webkit.messageHandlers.varneloTest`, answered on the
// main thread with {held, dialogs} (saves held at the gate below, the dialogs shown so far);
// the message 'release' also prints "VARNELO-TEST-RELEASE", and 'close' clicks the window's
// close button. A dialog's answer {"after": s, "answer": a} answers a after s seconds.
// --test-hold-saves holds each save_workspace on its worker, after printing "VARNELO-TEST-HELD
// save_workspace", until a byte arrives on standard input. The shipped host is built without any of
// this.
#ifdef VARNELO_TEST_HOOKS
#include <webkit2/webkit2.h>

#include <string>

namespace varnelo::test_hooks {

// Takes the --test-* options out of argv.
void parse_arguments(int& argc, char** argv);

// Called for the main view before it loads.
void attach(WebKitWebView* view);

// The address to start on instead of the app's page (--test-start-url), or "".
const std::string& start_url();

// Called instead of launching the system browser; the address is recorded.
void record_external_open(const std::string& uri);

// Called on the worker before a file command runs.
void before_file_command(const std::string& name);

// Called when the event loop has returned; prints "VARNELO-TEST-LOOP-ENDED N" with the number
// of file commands still running.
void loop_ended();

}  // namespace varnelo::test_hooks
#endif
