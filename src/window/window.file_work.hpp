#pragma once
// The window's file commands run on threads of their own, so a save of a large database
// never stops the window drawing and answering. The process waits for the running ones
// before it ends: a close or quit never cuts a save short.
#include <functional>

namespace varnelo {

// Starts `work` on a new thread and gives true. Gives false, `work` untouched and not run,
// when no thread could be had: the caller then runs it itself.
bool run_file_work(std::function<void()>& work);

// Counts work that runs on a thread of its own elsewhere (a WebDAV sync) until the returned
// function is called (once is enough; later calls do nothing): the process waits for it too.
std::function<void()> count_outside_work();

// Returns once no file work is running.
void wait_for_file_work();

// How many are running now.
int running_file_work();

}  // namespace varnelo
