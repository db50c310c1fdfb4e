#pragma once
// The capability set: which service commands ("plugin:…", and the window's
// allow_sync_server) the page may call, from which window and origin, and on which files.
// The host's own thirteen commands are not in it (the dispatcher answers them for the
// bridge of window "main").
#include <optional>
#include <string>
#include <string_view>

#include "base/base.files.hpp"

namespace varnelo {

enum class PageContext {
  app,         // served from the embedded assets at the app origin
  dev_server,  // the development server (accepted by development builds only)
  other,
};

struct Caller {
  std::string_view window_label;
  PageContext context;
  bool development_build;
};

// Where a page comes from, by its URL: the app origin ("varnelo://localhost"), the
// development server, or anywhere else.
PageContext page_context_of(std::string_view url, std::string_view app_origin);

enum class Scope { none, home };

// The grant for `command` if `caller` may use it; otherwise the refusal text
// "Command {name} not allowed by ACL".
struct AclDecision {
  bool allowed = false;
  Scope scope = Scope::none;
  std::string refusal;
};
AclDecision check_service_call(std::string_view command, const Caller& caller);

std::string acl_refusal_text(std::string_view command);

// A path a home-scoped command may touch: absolute, ".." folded, and — after every
// symbolic link of its deepest existing ancestor is resolved — inside `home`.
// Gives that resolved path, on which the command must then act, or
// "forbidden path: {path}".
Result<fs::path> resolve_home_scoped(std::string_view path, const fs::path& home);

}  // namespace varnelo
