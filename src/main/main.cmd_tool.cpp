// varnelo-cmd: runs one host command outside the window.
// stdin: {"cmd": "<name>", "args": {...}}
// stdout: {"ok":true,"value":<result>} or {"ok":false,"error":"<text>"} on one line.
// Exit status 0 either way; 2 when the request cannot be read.
// --hold-open-workspace: setup/open hold the workspace open as a window does (for tests).
// Built twice: varnelo-cmd-full runs every command itself; varnelo-cmd, which leaves out the
// libraries of the sync engine and of restore_backup, becomes varnelo-cmd-full for those.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

// A piece of a request read from a pipe, backed by huge pages before it is touched: page by
// page, the faults of a request of a hundred megabytes cost more than reading it. Left
// uninitialised: read() fills it.
struct Piece {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t filled = 0;
};
Piece new_piece(std::size_t size) {
  Piece piece{std::unique_ptr<char[]>(new char[size]), size, 0};
  varnelo::advise_huge_pages(piece.bytes.get(), size);
  return piece;
}

// The whole of stdin, with the parser's padding spare. A file is read straight into one
// buffer of its size; a pipe into pieces, gathered at its end into one buffer of the whole
// size, each piece freed once copied: no buffer grows, so none is copied and touched again
// and again.
std::optional<std::string> read_request() {
  std::string input;
  struct stat st {};
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    input.reserve(static_cast<std::size_t>(st.st_size) + varnelo::kJsonReadPadding);
    varnelo::advise_huge_pages(input.data(), input.capacity());
    input.resize(static_cast<std::size_t>(st.st_size));
  }
  std::size_t filled = 0;
  for (;;) {
    const ssize_t n = ::read(0, input.data() + filled, input.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
    if (n == 0 || filled == input.size()) break;
  }
  input.resize(filled);
  // The rest: all of a pipe, or what a file gained since its size was read.
  constexpr std::size_t kPieceBytes = std::size_t{8} << 20;
  std::vector<Piece> pieces;
  std::size_t total = filled;
  for (;;) {
    if (pieces.empty() || pieces.back().filled == pieces.back().size)
      pieces.push_back(new_piece(kPieceBytes));
    Piece& piece = pieces.back();
    const ssize_t n = ::read(0, piece.bytes.get() + piece.filled, piece.size - piece.filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    piece.filled += static_cast<std::size_t>(n);
    total += static_cast<std::size_t>(n);
  }
  if (total == filled) return input;
  std::string whole;
  whole.reserve(total + varnelo::kJsonReadPadding);
  varnelo::advise_huge_pages(whole.data(), whole.capacity());
  whole.append(input);
  std::string().swap(input);
  for (Piece& piece : pieces) {
    whole.append(piece.bytes.get(), piece.filled);
    piece.bytes.reset();
  }
  return whole;
}

// A request file mapped where it lies and read in place: no buffer of its size is cleared and
// filled, and its database's Base64 is never copied. A page of zeros follows it, which the
// parser may read past the end.
class MappedRequest {
 public:
  static std::unique_ptr<MappedRequest> of_stdin() {
    struct stat st {};
    if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
    if (::lseek(0, 0, SEEK_CUR) != 0) return nullptr;
    const auto size = static_cast<std::size_t>(st.st_size);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t file_pages = (size + page - 1) / page * page;
    const std::size_t length = file_pages + page;
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    if (::mmap(base, file_pages, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, 0, 0) ==
        MAP_FAILED) {
      ::munmap(base, length);
      return nullptr;
    }
    // A file cut short while it is mapped would fault on the pages it lost.
    std::signal(SIGBUS, [](int) {
      constexpr char kText[] = "varnelo-cmd: the request file was cut short while it was read\n";
      [[maybe_unused]] auto n = ::write(2, kText, sizeof kText - 1);
      ::_exit(2);
    });
    return std::unique_ptr<MappedRequest>(new MappedRequest(base, length, size));
  }
  ~MappedRequest() { ::munmap(base_, length_); }
  MappedRequest(const MappedRequest&) = delete;
  MappedRequest& operator=(const MappedRequest&) = delete;

  std::string_view text() const { return {static_cast<const char*>(base_), size_}; }
  std::size_t readable() const { return length_; }

 private:
  MappedRequest(void* base, std::size_t length, std::size_t size)
      : base_(base), length_(length), size_(size) {}
  void* base_;
  std::size_t length_;
  std::size_t size_;
};

#ifndef VARNELO_CMD_FULL
// The commands whose libraries this tool leaves out run in varnelo-cmd-full beside it: this
// process becomes it (the same process, so whoever stops this one stops the command). A
// request file read through a mapping is still on standard input, unmoved, and is read
// again there; otherwise standard input becomes a file in memory holding the same call,
// rebuilt from what was read (markers of long strings arise only in a mapped request).
int hand_over(const varnelo::Invocation& call, bool stdin_holds_call, char** argv) {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  bool ready = length > 0;
  if (ready && !stdin_holds_call) {
    const std::string request = "{\"cmd\":" + nlohmann::json(call.cmd).dump() + ",\"args\":" +
                                (call.args_text ? *call.args_text : call.args.dump()) + "}";
    const int fd = ::memfd_create("varnelo-cmd-request", MFD_CLOEXEC);
    ready = fd >= 0;
    for (std::size_t done = 0; ready && done < request.size();) {
      const ssize_t n = ::write(fd, request.data() + done, request.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ready = n > 0;
      if (ready) done += static_cast<std::size_t>(n);
    }
    ready = ready && ::lseek(fd, 0, SEEK_SET) == 0 && ::dup2(fd, 0) == 0;
  }
  if (ready) {
    const std::string tool =
        (std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path() /
         "varnelo-cmd-full")
            .string();
    ::execv(tool.c_str(), argv);
  }
  std::cerr << "varnelo-cmd: cannot start varnelo-cmd-full: " << std::strerror(errno) << "\n";
  return 2;
}
#endif

int answer_request(const varnelo::CommandEnvironment& env, [[maybe_unused]] char** argv) {
  using nlohmann::json;
  using nlohmann::ordered_json;
  // Only `cmd` and the arguments it reads are parsed; webdav_sync gets the raw text of its
  // arguments (its engine reads them itself).
  const auto mapped = MappedRequest::of_stdin();
  std::optional<varnelo::Result<varnelo::Invocation>> read;
  if (mapped) {
    read.emplace(varnelo::read_invocation_in_place(mapped->text(), mapped->readable(),
                                                   varnelo::command_arguments));
  } else {
    auto input = read_request();
    if (!input) {
      std::cerr << "varnelo-cmd: cannot read stdin\n";
      return 2;
    }
    read.emplace(varnelo::read_invocation(std::move(*input), varnelo::command_arguments));
  }
  auto& call = *read;
  if (!call) {
    std::cerr << "varnelo-cmd: " << call.error()
              << "; expected {\"cmd\": \"...\", \"args\": {...}} on stdin\n";
    return 2;
  }
#ifndef VARNELO_CMD_FULL
  if (varnelo::needs_full_tool(call->cmd)) return hand_over(*call, mapped != nullptr, argv);
#endif
  if (call->args_text) {
    std::promise<varnelo::CommandReply> answer;
    env.webdav_sync(std::move(*call->args_text),
                    [&answer](varnelo::CommandReply r) { answer.set_value(std::move(r)); });
    return print_reply(answer.get_future().get());
  }
  const std::string cmd = std::move(call->cmd);
  const json args = std::move(call->args);
  return print_reply(with_stdout_on_stderr(
      [&] { return varnelo::dispatch_parsed_and_wait(cmd, args, env, &call->long_texts); }));
}

}  // namespace

int main(int argc, char** argv) {
  varnelo::CommandEnvironment env;
#ifdef VARNELO_CMD_FULL
  env.webdav_sync = varnelo::webdav_sync_on_worker();
#endif
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--hold-open-workspace") {
      env.hold_open_workspace = true;
    } else {
      std::cerr << "varnelo-cmd: unknown option " << argv[i] << "\n";
      return 2;
    }
  }
  try {
    return answer_request(env, argv);
  } catch (const std::exception& e) {
    std::cerr << "varnelo-cmd: " << e.what() << "\n";
    return 2;
  }
}
