// varnelo-cmd: runs one host command outside the window.
// stdin: {"cmd": "<name>", "args": {...}}
// stdout: {"ok":true,"value":<result>} or {"ok":false,"error":"<text>"} on one line.
// Exit status 0 either way; 2 when the request cannot be read.
// --hold-open-workspace: setup/open hold the workspace open as a window does (for tests).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/base.json_read.hpp"
#include "base/base.memory.hpp"
#include "commands/commands.hpp"

namespace {

int run(const varnelo::CommandEnvironment& env) {
  using nlohmann::json;
  using nlohmann::ordered_json;
  std::string input;
  // A request from a file is read straight into one buffer of its size (plus the parser's
  // padding); a pipe is read piece by piece.
  struct stat st {};
  std::size_t filled = 0;
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    input.reserve(static_cast<std::size_t>(st.st_size) + varnelo::kJsonReadPadding);
    varnelo::advise_huge_pages(input.data(), input.capacity());
    input.resize(static_cast<std::size_t>(st.st_size));
  }
  for (;;) {
    // A full buffer grows only once more bytes come than the file's size promised.
    char probe[1 << 12];
    const bool full = filled == input.size();
    ssize_t n = full ? ::read(0, probe, sizeof probe)
                     : ::read(0, input.data() + filled, input.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::cerr << "varnelo-cmd: cannot read stdin\n";
      return 2;
    }
    if (n == 0) break;
    if (full) {
      input.resize(std::max<std::size_t>(input.size() * 2, 1 << 16));
      std::copy(probe, probe + n, input.data() + filled);
    }
    filled += static_cast<std::size_t>(n);
  }
  input.resize(filled);
  json request = varnelo::read_json(std::move(input)).value_or(json());
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    std::cerr << "varnelo-cmd: expected {\"cmd\": \"...\", \"args\": {...}} on stdin\n";
    return 2;
  }
  const std::string cmd = request["cmd"].get<std::string>();
  const json args = request.contains("args") ? std::move(request["args"]) : json::object();
  // Whatever a command prints goes to stderr: stdout carries only the reply line.
  std::cout.flush();
  int saved_stdout = ::dup(1);
  ::dup2(2, 1);
  varnelo::CommandReply reply = varnelo::dispatch_parsed_and_wait(cmd, args, env);
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved_stdout, 1);
  ::close(saved_stdout);
  // A successful reply is compact JSON already; it goes out as it is.
  if (reply.ok) {
    std::cout << "{\"ok\":true,\"value\":" << reply.text << "}\n";
  } else {
    std::cout << ordered_json{{"ok", false}, {"error", reply.text}}.dump() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  varnelo::CommandEnvironment env;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--hold-open-workspace") {
      env.hold_open_workspace = true;
    } else {
      std::cerr << "varnelo-cmd: unknown option " << argv[i] << "\n";
      return 2;
    }
  }
  try {
    return run(env);
  } catch (const std::exception& e) {
    std::cerr << "varnelo-cmd: " << e.what() << "\n";
    return 2;
  }
}
