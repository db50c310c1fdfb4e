#pragma once
// Shared fixtures of the native tests: a scratch folder per test, a call through the real
// dispatcher, fake database bytes and shell helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "base/base.files.hpp"
#include "commands/commands.hpp"

namespace varnelo::testing {

using nlohmann::json;

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/varnelo-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline CommandReply call(const std::string& name, const json& args) {
  return dispatch_parsed_and_wait(name, args);
}

// Calls a command that must succeed and answers its parsed value.
inline json call_ok(const std::string& name, const json& args) {
  CommandReply r = call(name, args);
  EXPECT_TRUE(r.ok) << name << ": " << r.text;
  return r.ok ? json::parse(r.text) : json();
}

// Calls a command that must fail and answers its error text.
inline std::string call_error(const std::string& name, const json& args) {
  CommandReply r = call(name, args);
  EXPECT_FALSE(r.ok) << name << " unexpectedly answered " << r.text;
  return r.ok ? std::string() : r.text;
}

// Bytes that pass the SQLite header check, with a recognisable payload.
inline Bytes fake_db(std::size_t size, unsigned seed = 1) {
  Bytes b(std::max<std::size_t>(size, 16));
  const char header[] = "SQLite format 3";
  std::copy(header, header + 16, b.begin());
  std::mt19937 rng(seed);
  for (std::size_t i = 16; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(rng() % 7);
  return b;
}

inline void write_bytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void write_text(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

inline Bytes read_bytes(const fs::path& p) {
  auto r = read_file(p);
  return r ? *r : Bytes{};
}

inline std::string read_text(const fs::path& p) {
  Bytes b = read_bytes(p);
  return std::string(b.begin(), b.end());
}

// Runs a shell command and answers its standard output (stderr joined).
inline std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = ::pclose(pipe);
  if (status) *status = WEXITSTATUS(rc);
  return out;
}

inline unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Lists a folder's entry names, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One varnelo-cmd process: its request is read from a file, its reply goes to a file.
class CmdProcess {
 public:
  // `flags` go on the command line. The child's address space is capped so that a
  // runaway read ends it rather than the machine.
  CmdProcess(const fs::path& request_file, const fs::path& reply_file,
             const std::vector<std::string>& flags = {})
      : reply_file_(reply_file) {
    pid_ = ::fork();
    if (pid_ == 0) {
      int in = ::open(request_file.c_str(), O_RDONLY);
      int out = ::open(reply_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      rlimit limit{6ull << 30, 6ull << 30};
      ::setrlimit(RLIMIT_AS, &limit);
      std::vector<char*> argv{const_cast<char*>(VARNELO_CMD)};
      for (const auto& f : flags) argv.push_back(const_cast<char*>(f.c_str()));
      argv.push_back(nullptr);
      ::execv(VARNELO_CMD, argv.data());
      ::_exit(127);
    }
  }
  CmdProcess(const CmdProcess&) = delete;
  ~CmdProcess() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Waits up to `timeout` for the process; answers its reply line parsed, or a JSON object
  // {"timeout": true} when it had to be killed, {"exit": N} when it printed no reply.
  json finish(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        done_ = true;
        return {{"timeout", true}};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done_ = true;
    auto reply = read_file(reply_file_);
    json parsed = reply ? json::parse(reply->begin(), reply->end(), nullptr, false) : json();
    if (!parsed.is_object()) return {{"exit", WIFEXITED(status) ? WEXITSTATUS(status) : -1}};
    return parsed;
  }

 private:
  fs::path reply_file_;
  pid_t pid_ = -1;
  bool done_ = false;
};

// Runs one command in its own varnelo-cmd process and answers its reply (see finish).
inline json run_cmd(const fs::path& work, const std::string& name, const json& args,
                    const std::vector<std::string>& flags = {},
                    std::chrono::seconds timeout = std::chrono::seconds(60)) {
  const fs::path request = work / ("request-" + name + ".json");
  write_text(request, json{{"cmd", name}, {"args", args}}.dump());
  CmdProcess process(request, work / ("reply-" + name + ".json"), flags);
  return process.finish(timeout);
}

}  // namespace varnelo::testing
