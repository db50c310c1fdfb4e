/*
 * Follows a page's request for a native service from the permission check to its effect on disk.
 * page_context_of sorts the page's URL into a context, check_service_call weighs the command and
 * its Caller and returns a decision with a scope, and run_service_command carries the command out
 * within that scope. For folder creation, resolve_home_scoped decides whether a path really lies
 * inside the home folder. The file tests use a throwaway home made by the HomeScope fixture, with
 * links that lead in and out of it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/app.capabilities.hpp"
#include "app/app.services.hpp"

namespace varnelo {
namespace {

using nlohmann::json;

TEST(CapabilitySet, GrantsOnlyWhatTheWebAppCalls) {
  const Caller app_page{"main", PageContext::app, false};
  for (const char* granted :
       {"plugin:dialog|open", "plugin:dialog|message", "plugin:dialog|confirm", "plugin:fs|mkdir",
        "plugin:path|join", "plugin:app|name", "plugin:app|version", "allow_sync_server"})
    EXPECT_TRUE(check_service_call(granted, app_page).allowed) << granted;
  // Being allowed is not enough for mkdir: the scope returned with the decision is what confines
  // it to the home folder.
  EXPECT_EQ(check_service_call("plugin:fs|mkdir", app_page).scope, Scope::home);

  // Names are compared whole and with their case, so "plugin:Dialog|open", the one with a closing
  // space and the bare prefix are refused along with the commands not granted.
  for (const char* refused :
       {"plugin:dialog|save", "plugin:dialog|ask", "plugin:fs|read_text_file", "plugin:fs|remove",
        "plugin:fs|read_file", "plugin:fs|write_file", "plugin:shell|open", "plugin:Dialog|open",
        "plugin:dialog|open ", "plugin:window|close", "plugin:"}) {
    AclDecision d = check_service_call(refused, app_page);
    EXPECT_FALSE(d.allowed) << refused;
    EXPECT_EQ(d.refusal, "Command " + std::string(refused) + " not allowed by ACL");
  }

  struct Case {
    Caller caller;
    bool allowed;
  };
  // The command is a granted one, so only the caller decides. "main2" shows that the label is not
  // matched as a prefix, and a dev_server page passes only when the last field is true.
  const Case callers[] = {
      {{"viewer", PageContext::app, false}, false},
      {{"main2", PageContext::app, true}, false},
      {{"main", PageContext::other, true}, false},
      {{"main", PageContext::dev_server, false}, false},
      {{"main", PageContext::dev_server, true}, true},
  };
  for (const auto& c : callers)
    EXPECT_EQ(check_service_call("plugin:dialog|open", c.caller).allowed, c.allowed)
        << c.caller.window_label;
}

TEST(CapabilitySet, TellsTheAppOriginFromLookAlikes) {
  struct Case {
    const char* url;
    PageContext context;
  };
  const Case cases[] = {
      {"varnelo://localhost/index.html", PageContext::app},
      {"varnelo://localhost/", PageContext::app},
      {"varnelo://localhost", PageContext::other},
      {"varnelo://localhost.evil/", PageContext::other},
      {"varnelo://localhost@evil/", PageContext::other},
      {"http://localhost:5173/", PageContext::dev_server},
      {"http://127.0.0.1:5173/src/main.tsx", PageContext::dev_server},
      {"http://localhost:51730/", PageContext::other},
      {"https://localhost:5173/", PageContext::other},
      {"about:blank", PageContext::other},
      {"", PageContext::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_context_of(c.url, "varnelo://localhost"), c.context) << c.url;
}

// Under root_ lie home, a folder outside it and home2, whose path begins with the same text as
// home. Inside home, "in" links to docs, "out" leads outside, and "dangling" points outside to a
// name that does not exist.
class HomeScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/varnelo-scope-XXXXXX";
    root_ = fs::path(mkdtemp(pattern));
    home_ = root_ / "home";
    fs::create_directories(home_ / "docs");
    fs::create_directories(root_ / "outside");
    fs::create_directories(root_ / "home2");
    fs::create_symlink(root_ / "outside", home_ / "out");
    fs::create_symlink(home_ / "docs", home_ / "in");
    fs::create_symlink(root_ / "outside" / "later", home_ / "dangling");
  }
  // remove_all deletes links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, home_;
};

TEST_F(HomeScope, ResolvesLinksAndDotDotBeforeChecking) {
  struct Case {
    std::string path;
    std::string resolved;  // "" when refused
  };
  const std::string h = home_.string();
  // Folders that do not exist yet are accepted, since mkdir asks about those. "/in/sub" comes back
  // as "/docs/sub", the place the link really leads to. The last row gives the length 4
  // explicitly, or the string would stop at the zero byte and the name would look harmless.
  const Case cases[] = {
      {h + "/new/a", h + "/new/a"},
      {h, h},
      {h + "/", h},
      {h + "/docs/../new", h + "/new"},
      {h + "/in/sub", h + "/docs/sub"},
      {h + "/../x", ""},
      {h + "/a/../../x", ""},
      {h + "/out/sub", ""},
      {h + "/out", ""},
      {h + "/in/../out/x", ""},
      {root_.string() + "/home2/a", ""},
      {"/etc/varnelo", ""},
      {"relative/path", ""},
      {"", ""},
      {h + std::string("/a\0b", 4), ""},
  };
  for (const auto& c : cases) {
    auto r = resolve_home_scoped(c.path, home_);
    if (c.resolved.empty()) {
      ASSERT_FALSE(r.ok()) << c.path << " -> " << (r ? r->string() : "");
      EXPECT_EQ(r.error(), "forbidden path: " + c.path);
    } else {
      ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
      EXPECT_EQ(r->string(), c.resolved) << c.path;
    }
  }
}

TEST_F(HomeScope, MkdirCreatesInsideAndNeverOutside) {
  AppDefinition app;
  auto mkdir = [&](json args) {
    // The result is an optional that is empty for commands not handled here, so the dereference
    // relies on mkdir being handled.
    return *run_service_command("plugin:fs|mkdir", args, Scope::home, app, home_);
  };

  auto made = mkdir({{"path", (home_ / "Proyectos/Nuevo").string()}, {"recursive", true}});
  ASSERT_TRUE(made.ok) << made.text;
  EXPECT_EQ(made.text, "null");
  struct stat st {};
  ASSERT_EQ(::stat((home_ / "Proyectos/Nuevo").c_str(), &st), 0);
  // The mask leaves the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto escaped = mkdir({{"path", (home_ / "out/evil").string()}, {"recursive", true}});
  EXPECT_FALSE(escaped.ok);
  // The error alone would not prove that the refusal came before anything was created.
  EXPECT_FALSE(fs::exists(root_ / "outside/evil"));

  // The link's target does not exist, so an existence test that follows links would take
  // "dangling" for a free name.
  auto dangling = mkdir({{"path", (home_ / "dangling/sub").string()}, {"recursive", true}});
  EXPECT_FALSE(dangling.ok);
  EXPECT_FALSE(fs::exists(root_ / "outside/later"));

  // Without "recursive" the missing parent "x" is not created, and the call fails.
  auto no_parent = mkdir({{"path", (home_ / "x/y").string()}});
  EXPECT_FALSE(no_parent.ok);
  EXPECT_NE(no_parent.text.find("Failed creating dir"), std::string::npos) << no_parent.text;

  EXPECT_EQ(mkdir({{"recursive", true}}).text,
            "invalid args `path` for command `plugin:fs|mkdir`: expected a string");
  EXPECT_EQ(mkdir({{"path", home_.string()}, {"recursive", "yes"}}).text,
            "invalid args `recursive` for command `plugin:fs|mkdir`: expected a boolean");
}

TEST(Services, JoinNameAndVersion) {
  AppDefinition app;
  app.product_name = "Varnelo";
  app.version = "2.0.0";
  auto run = [&](const char* cmd, json args) {
    return *run_service_command(cmd, args, Scope::none, app, "/tmp");
  };
  // Answers are JSON text, so strings keep their quotes. In the next case the doubled slash and
  // the "./" disappear from the joined path.
  EXPECT_EQ(run("plugin:path|join", {{"paths", {"/home/ana/Trabajo/", "Casa Azul"}}}).text,
            "\"/home/ana/Trabajo/Casa Azul\"");
  EXPECT_EQ(run("plugin:path|join", {{"paths", {"/a//", "./b", "c.txt"}}}).text, "\"/a/b/c.txt\"");
  EXPECT_FALSE(run("plugin:path|join", {{"paths", {"/a", 3}}}).ok);
  EXPECT_FALSE(run("plugin:path|join", json::object()).ok);
  EXPECT_EQ(run("plugin:app|name", json::object()).text, "\"Varnelo\"");
  EXPECT_EQ(run("plugin:app|version", json::object()).text, "\"2.0.0\"");
  // An empty optional, not a failed reply: dialogs are not answered by this function.
  EXPECT_FALSE(run_service_command("plugin:dialog|open", json::object(), Scope::none, app, "/tmp")
                   .has_value());
}

}  // namespace
}  // namespace varnelo
