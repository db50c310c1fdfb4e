#pragma once
// The page's way to the host: `window.__VARNELO_IPC__.invoke(cmd, args)` in the top
// frame of window "main" at the app origin, and nowhere else.
//
// The message handler lives in an isolated script world that only the top frame
// gets, so no sub-frame can reach it; the page world's invoke hands each call to that
// world in an event on the top window, which no frame of another origin can raise.
// Calls and replies longer than 4 MiB travel in pieces.
// Commands run one at a time in arrival order; a command waiting on a dialog holds
// the queue, and so does a file command running on its worker (the window keeps drawing
// and answering meanwhile); `webdav_sync` does not (it answers from its worker later).
// A call reads only `cmd` and the arguments that command takes (long ones on a worker
// thread, the calls behind waiting their turn); one nested deeper than kMaxJsonDepth is
// refused.
#include <webkit2/webkit2.h>

#include <memory>

#include "app/app.hpp"

namespace varnelo {

class Bridge {
 public:
  // Installs the handler and scripts in `view`'s content manager (before it loads).
  Bridge(const AppDefinition& app, WebKitWebView* view, GtkWindow* window);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace varnelo
