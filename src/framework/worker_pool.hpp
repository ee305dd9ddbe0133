#pragma once
// The worker threads of the asynchronous commands. A task never waits for a
// free worker: when every worker is busy (a command may block on a child
// program or a file), another thread is started, up to a generous cap; idle
// workers stay for the next tasks.
//
// Thread-safe: `submit` may be called from any thread; one mutex guards the queue.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnel::framework {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads = 64);
  ~WorkerPool();  // finishes the queued tasks, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  std::size_t thread_count();

 private:
  void work();

  std::mutex mutex_;  // guards every member below
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace tarnel::framework
