// The server's task queue: one worker thread per connection being served.
// The server hands each accepted connection to the queue once, and a worker
// serves it until it closes; when no worker is idle a new one starts (up to
// kMaxWorkers), so a connection whose answer is delayed (--latency, a delay
// fault) or that idles between requests never keeps another connection
// waiting. Workers stay for later connections until the server stops. The
// pool counts connections and remembers which connection each worker serves,
// so that stopping can end idle keep-alive connections at once instead of
// waiting for their timeout.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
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

// The slots of every worker, shared by the pool and the emulator that stops
// the server; slots keep their address while more are added.
class ConnectionSlots {
 public:
  ConnectionSlot* Add();
  // Ends the connections noted in the slots.
  void ShutDownAll();

 private:
  std::mutex mu_;
  std::deque<std::unique_ptr<ConnectionSlot>> slots_;
};

class ConnectionPool : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kMaxWorkers = 1024;

  ConnectionPool(ConnectionSlots& slots, std::atomic<int>& counter);

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Called while serving a request: notes the request's connection in the
  // calling worker's slot.
  static void NoteConnection(const httplib::Request& req);

 private:
  void Work(ConnectionSlot* slot);

  ConnectionSlots& slots_;
  std::atomic<int>& counter_;
  std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace emulator
