/*
 * Runs start-up work on a thread of its own and blocks the caller until it has ended. The job sits
 * on the caller's stack and its flag is read only after the join, so the borrowed pointer stays
 * valid and the flag needs no lock.
 */
#include "startup_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>

namespace tavro {
namespace {

constexpr std::size_t startup_stack_bytes = 8 * 1024 * 1024;

struct StartupJob {
  const std::function<void()> *body;
  bool failed = false;
};

void *run_job(void *data) {
  auto *job = static_cast<StartupJob *>(data);
  pthread_setname_np(pthread_self(), "tavro-context");
  try {
    (*job->body)();
  } catch (...) {
    // An exception that left the thread's entry function would terminate the program, so it is
    // turned into a flag for the caller.
    job->failed = true;
  }
  return nullptr;
}

} // namespace

void run_on_startup_thread(const std::function<void()> &body) {
  StartupJob job{&body};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, startup_stack_bytes);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    std::exit(101);
  }
}

} // namespace tavro
