/*
 * Implements the per-connection task queue and its registry of slots. enqueue queues a job and
 * starts a worker when no worker is idle. Each worker blocks SIGPIPE, remembers its slot in a
 * thread-local pointer, and takes jobs until shutdown. While a job runs, NoteConnection keeps a
 * duplicate of the request's socket in that slot, so ShutDownAll can end the connection from
 * another thread; the worker closes the duplicate after each job.
 */
#include "tools/emulator/connection_pool.h"

#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace emulator {

namespace {

// Set once in each worker by Work; on any other thread it stays null and NoteConnection does
// nothing.
thread_local ConnectionSlot* current_slot = nullptr;

}  // namespace

ConnectionSlot* ConnectionSlots::Add() {
  std::lock_guard<std::mutex> lock(mu_);
  // Because each slot is held by unique_ptr, the returned pointer stays valid as more slots are
  // added.
  return slots_.emplace_back(std::make_unique<ConnectionSlot>()).get();
}

void ConnectionSlots::ShutDownAll() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& slot : slots_) {
    std::lock_guard<std::mutex> slot_lock(slot->mu);
    // Shutting the socket down, rather than closing it, ends the connection and wakes reads
    // blocked on the server's own descriptor, which shares the socket.
    if (slot->fd >= 0) ::shutdown(slot->fd, SHUT_RDWR);
  }
}

ConnectionPool::ConnectionPool(ConnectionSlots& slots, std::atomic<int>& counter)
    : slots_(slots), counter_(counter) {}

void ConnectionPool::enqueue(std::function<void()> fn) {
  // Counts every connection handed to the queue, whether or not a new worker is started for it.
  ++counter_;
  {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(fn));
    // A worker starts only when queued jobs outnumber idle workers; for example, 2 idle workers
    // and 3 queued jobs start a third.
    if (jobs_.size() > idle_ && workers_.size() < kMaxWorkers) {
      ConnectionSlot* slot = slots_.Add();
      workers_.emplace_back([this, slot] { Work(slot); });
    }
  }
  cv_.notify_one();
}

void ConnectionPool::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void ConnectionPool::Work(ConnectionSlot* slot) {
  // A client that goes away mid-answer must not kill the process: writes
  // then fail with EPIPE instead of raising SIGPIPE.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  current_slot = slot;
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++idle_;
      // idle_ is raised under mu_ before waiting, so enqueue counts this worker as available.
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      // After stopping_ is set, jobs already queued are still served; a worker returns only once
      // the queue is empty.
      if (jobs_.empty()) return;
      fn = std::move(jobs_.front());
      jobs_.pop_front();
    }
    fn();
    std::lock_guard<std::mutex> lock(slot->mu);
    // Closes the duplicate for the finished connection and clears the slot, so the next connection
    // can be noted.
    if (slot->fd >= 0) ::close(slot->fd);
    slot->fd = -1;
  }
}

void ConnectionPool::NoteConnection(const httplib::Request& req) {
  if (current_slot == nullptr || req.ssl == nullptr) return;
  std::lock_guard<std::mutex> lock(current_slot->mu);
  // Only the first request on a keep-alive connection makes a duplicate; later requests find fd
  // already set.
  if (current_slot->fd < 0) current_slot->fd = ::dup(SSL_get_fd(req.ssl));
}

}  // namespace emulator
