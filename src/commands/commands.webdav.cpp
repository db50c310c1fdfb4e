// The webdav_sync hook, apart from the table: a tool that never syncs does not load the
// engine's HTTP and TLS libraries.
#include <thread>

#include "commands/commands.table.hpp"
#include "sync/sync.hpp"

namespace varnelo {

std::function<void(std::string, ReplyFn)> webdav_sync_on_worker() {
  return [](std::string args_json, ReplyFn reply) {
    std::thread([args = std::move(args_json), reply = std::move(reply)]() mutable {
      CommandReply answer;
      try {
        auto r = webdav_sync_command(std::move(args));
        answer = r ? CommandReply{true, std::move(*r)} : failure_reply(r.error());
      } catch (const std::exception& e) {
        answer = failure_reply(std::string("WebDAV sync failed: ") + e.what());
      }
      reply(std::move(answer));
    }).detach();
  };
}

}  // namespace varnelo
