#pragma once
// The host's commands: the table the page calls by name, the argument reader and the
// replies every command answers with.
#include "commands/commands.args.hpp"
#include "commands/commands.reply.hpp"
#include "commands/commands.table.hpp"
