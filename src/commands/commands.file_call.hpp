#pragma once
// A call read from a regular file (the command-line tool's stdin): a save_workspace call is
// saved while it is read, so its database is never held in memory, as text or as bytes.
#include <optional>

#include "commands/commands.reply.hpp"

namespace varnelo {

// The reply to the call in the file `fd` (from its current offset to its end) when it is a
// save_workspace call in the shape the page sends, {"cmd":"save_workspace","args":{"path":
// ...,"dbB64":"..."}}, and saving it succeeded. nullopt otherwise, with nothing replaced and
// the file's offset where it was: the call is then read whole and dispatched as any other,
// which gives the verdict on anything that was off.
std::optional<CommandReply> save_from_call_file(int fd);

}  // namespace varnelo
