// Start-up of the desktop host: display, application definition (built on its own
// 8 MiB stack), then the window's event loop. Every failed start ends with one line
// on standard error and exit status 101.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <optional>

#include "app/app.hpp"
#include "base/base.files.hpp"
#include "window/window.hpp"

namespace {

constexpr int kStartupFailed = 101;

// Lives on main's stack and is filled by the builder thread. An empty optional after the join
// means the build threw; a held Result carries either the definition or its error text.
struct ContextJob {
  std::optional<varnelo::Result<varnelo::AppDefinition>> definition;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->definition.emplace(varnelo::build_app_definition(varnelo::kWebAssets));
  } catch (...) {
    // An exception leaving a thread's start routine would end the process through std::terminate,
    // so it becomes an empty optional that main reports as a failed start.
    job->definition.reset();
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VARNELO_TEST_HOOKS
  varnelo::test_hooks::parse_arguments(argc, argv);
#endif
  varnelo::use_spanish_interface();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "varnelo: cannot open a display (set DISPLAY or WAYLAND_DISPLAY)\n");
    return kStartupFailed;
  }

  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error number instead of setting errno, so the text is made from
    // rc.
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 varnelo::os_error_text(rc).c_str());
    return kStartupFailed;
  }
  // The join comes before the first read of job, so the thread has finished writing and main needs
  // no lock.
  pthread_join(thread, nullptr);
  if (!job.definition || !*job.definition) {
    std::fprintf(stderr, "varnelo: the generated application context failed during creation%s%s\n",
                 job.definition ? ": " : "", job.definition ? job.definition->error().c_str() : "");
    return kStartupFailed;
  }

  auto ran = varnelo::run_desktop(job.definition->value());
  if (!ran) {
    std::fprintf(stderr, "varnelo: error while running the application: %s\n", ran.error().c_str());
    return kStartupFailed;
  }
  return *ran;
}
