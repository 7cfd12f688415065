// The server's task queue: a fixed set of worker threads, each serving one
// connection at a time. It counts connections (the server hands each accepted
// connection to the queue once) and remembers which connection each worker
// serves, so that stopping can end idle keep-alive connections at once
// instead of waiting for their timeout.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace emulator {

// The descriptor is a duplicate owned here: the server may close its own at
// any time without this one ever naming a different socket.
struct ConnectionSlot {
  std::mutex mu;
  int fd = -1;
};

class ConnectionPool : public httplib::TaskQueue {
 public:
  ConnectionPool(std::vector<std::unique_ptr<ConnectionSlot>>& slots, std::atomic<int>& counter);

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Called while serving a request: notes the request's connection in the
  // calling worker's slot.
  static void NoteConnection(const httplib::Request& req);
  // Ends the connections noted in the slots.
  static void ShutDownConnections(std::vector<std::unique_ptr<ConnectionSlot>>& slots);

 private:
  void Work(ConnectionSlot* slot);

  std::atomic<int>& counter_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace emulator
