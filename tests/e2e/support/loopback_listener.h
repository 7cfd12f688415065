// A TCP listener on a free loopback port that accepts nothing by itself: the
// kernel completes handshakes into its backlog, so a client connects but
// hears nothing until the test accepts.
#pragma once

#include <string>

namespace krest::e2e {

class LoopbackListener {
 public:
  LoopbackListener();  // ok() tells whether it listens
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool ok() const { return port_ > 0; }
  int fd() const { return fd_; }
  // "<scheme>://127.0.0.1:<port>"
  std::string Url(const std::string& scheme) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace krest::e2e
