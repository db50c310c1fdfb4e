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
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/base.json_read.hpp"
#include "base/base.memory.hpp"
#include "commands/commands.hpp"

namespace {

int print_reply(const varnelo::CommandReply& reply) {
  // A successful reply is compact JSON already; it goes out as it is.
  if (reply.ok) {
    // A reply can hold a whole database: it is written straight, not through the stream.
    std::cout.flush();
    for (std::string_view part : {std::string_view("{\"ok\":true,\"value\":"),
                                  std::string_view(reply.text), std::string_view("}\n")}) {
      while (!part.empty()) {
        const ssize_t n = ::write(1, part.data(), part.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        part.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return 0;
  } else {
    std::cout << nlohmann::ordered_json{{"ok", false}, {"error", reply.text}}.dump(
                     -1, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
  }
  std::cout.flush();
  return 0;
}

// Runs `command` with whatever it prints sent to stderr: stdout carries only the reply line.
template <class F>
auto with_stdout_on_stderr(F&& command) {
  std::cout.flush();
  int saved_stdout = ::dup(1);
  ::dup2(2, 1);
  auto result = command();
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved_stdout, 1);
  ::close(saved_stdout);
  return result;
}

int answer_request(const varnelo::CommandEnvironment& env) {
  using nlohmann::json;
  using nlohmann::ordered_json;
  // A database saved from a file is decoded as it is read, never held whole.
  if (auto saved = with_stdout_on_stderr([] { return varnelo::save_from_call_file(0); }))
    return print_reply(*saved);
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
  // Only `cmd` and the arguments it reads are parsed; webdav_sync gets the raw text of its
  // arguments (its engine reads them itself, a key given twice included).
  auto call = varnelo::read_invocation(std::move(input), varnelo::command_arguments);
  if (!call) {
    std::cerr << "varnelo-cmd: " << call.error()
              << "; expected {\"cmd\": \"...\", \"args\": {...}} on stdin\n";
    return 2;
  }
  if (call->args_text) {
    std::promise<varnelo::CommandReply> answer;
    env.webdav_sync(std::move(*call->args_text),
                    [&answer](varnelo::CommandReply r) { answer.set_value(std::move(r)); });
    return print_reply(answer.get_future().get());
  }
  const std::string cmd = std::move(call->cmd);
  const json args = std::move(call->args);
  return print_reply(
      with_stdout_on_stderr([&] { return varnelo::dispatch_parsed_and_wait(cmd, args, env); }));
}

}  // namespace

int main(int argc, char** argv) {
  varnelo::CommandEnvironment env;
  env.webdav_sync = varnelo::webdav_sync_on_worker();
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--hold-open-workspace") {
      env.hold_open_workspace = true;
    } else {
      std::cerr << "varnelo-cmd: unknown option " << argv[i] << "\n";
      return 2;
    }
  }
  try {
    return answer_request(env);
  } catch (const std::exception& e) {
    std::cerr << "varnelo-cmd: " << e.what() << "\n";
    return 2;
  }
}
