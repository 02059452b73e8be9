/*
 * Starts submitted tasks in queue order on a fixed set of threads, which sleep on a shared
 * condition variable while there is nothing to do.
 */
#include "worker_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace tavro {

WorkerPool::WorkerPool(unsigned threads) {
  // An unknown core count is reported as 0 and gives 2 threads; 16 cores give 8.
  if (threads == 0)
    threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto &thread : threads_)
    thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Empty here means the pool is stopping; tasks still queued at that point are run first, so
      // the destructor waits for them.
      if (tasks_.empty())
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A task that throws must not take the pool down; bodies report failures as values.
    try {
      task();
    } catch (const std::exception &error) {
      std::fprintf(stderr, "worker task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "worker task failed\n");
    }
  }
}

} // namespace tavro
