/*
 * Runs submitted tasks on threads that are started on demand and kept until destruction. submit
 * and work share the queue and the idle count under one mutex, which is released while a task
 * runs.
 */
#include "src/framework/worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace tarnel::framework {

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // The new task is already counted, so one idle worker and two queued tasks start another thread:
  // a worker that was notified but has not woken still counts as idle.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

std::size_t WorkerPool::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping with nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "A worker task failed: %s\n", e.what());
    } catch (...) {
      std::fputs("A worker task failed\n", stderr);
    }
    lock.lock();
  }
}

}  // namespace tarnel::framework
