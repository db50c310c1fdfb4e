/*
 * Decides whether a page may run a service command and which path a home-scoped command may act
 * on. page_context_of classes the page's URL, check_service_call weighs that class, the window and
 * the build against a fixed grant table, and the scope it returns tells whether the path must go
 * through resolve_home_scoped. Whatever is not granted is refused.
 */
#include "app/app.capabilities.hpp"

#include <array>

#include "app/app.definition.hpp"

namespace varnelo {
namespace {

struct Grant {
  std::string_view command;
  Scope scope;
};

// What the web application calls, and nothing else.
constexpr std::array<Grant, 8> kGrants{{
    {"plugin:dialog|open", Scope::none},
    {"plugin:dialog|message", Scope::none},
    {"plugin:dialog|confirm", Scope::none},
    {"plugin:fs|mkdir", Scope::home},
    {"plugin:path|join", Scope::none},
    {"plugin:app|name", Scope::none},
    {"plugin:app|version", Scope::none},
    {"allow_sync_server", Scope::none},
}};

// Must equal the label build_app_definition gives the main window, or every service call is
// refused.
constexpr std::string_view kMainWindow = "main";

// Compares whole components, so "/home/u2" is not inside "/home/u"; the root counts as inside
// itself. It looks at the text only: both paths must already be absolute, with ".." and links
// resolved.
bool is_inside(const fs::path& candidate, const fs::path& root) {
  auto c = candidate.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (c == candidate.end() || *c != *r) return false;
  }
  return true;
}

}  // namespace

std::string acl_refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

PageContext page_context_of(std::string_view url, std::string_view app_origin) {
  auto under = [&](std::string_view origin) {
    return url.size() > origin.size() && url.substr(0, origin.size()) == origin &&
           url[origin.size()] == '/';
  };
  if (under(app_origin)) return PageContext::app;
  for (const char* dev : kDevOrigins)
    if (under(dev)) return PageContext::dev_server;
  return PageContext::other;
}

AclDecision check_service_call(std::string_view command, const Caller& caller) {
  bool context_ok = caller.context == PageContext::app ||
                    (caller.context == PageContext::dev_server && caller.development_build);
  if (context_ok && caller.window_label == kMainWindow) {
    for (const auto& g : kGrants)
      if (g.command == command) return {true, g.scope, {}};
  }
  return {false, Scope::none, acl_refusal_text(command)};
}

Result<fs::path> resolve_home_scoped(std::string_view path, const fs::path& home) {
  auto forbidden = [&] { return fail("forbidden path: " + std::string(path)); };
  // System calls end a path at a NUL, so they would act on a shorter path than the one checked.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
    return forbidden();
  std::error_code ec;
  // The home folder may itself be reached through a link; it is resolved so that both sides of the
  // final comparison are real paths.
  fs::path home_real = fs::canonical(home, ec);
  if (ec) return forbidden();

  fs::path normal = fs::path(std::string(path)).lexically_normal();
  // A trailing slash leaves an empty last component; dropping it lets the walk below handle real
  // names only.
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  fs::path existing = normal;
  fs::path tail;
  // Climbs to the deepest ancestor that exists and collects the rest: for "/home/u/a/b" with only
  // "/home/u" present, `tail` grows from "b" to "a/b". canonical needs an existing path, so the
  // tail is added back after it.
  while (!fs::exists(existing, ec)) {
    if (!existing.has_relative_path()) return forbidden();
    tail = tail.empty() ? existing.filename() : existing.filename() / tail;
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, ec);
  if (ec) return forbidden();
  if (!tail.empty()) resolved /= tail;
  resolved = resolved.lexically_normal();
  if (!is_inside(resolved, home_real)) return forbidden();
  return resolved;
}

}  // namespace varnelo
