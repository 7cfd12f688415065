// The commands' view of the network: one operation, Do, which sends a REST
// request and hands the body to the success or error holder. The plugin's
// backend client (HTTPSClient) implements it; tests give commands a fake.
// A client that can keep several requests in flight also takes requests
// ahead of time (Prefetch): a later Do of an equal request then gets the
// answer that is already on its way. Everything the caller sees, trace
// included, still comes from Do, in the order of the Do calls.
#pragma once

#include <cstddef>

#include "sdk/rest/client.h"

namespace krest {

class Client {
 public:
  virtual ~Client() = default;
  // The response (when one arrived) and the error, as sdk::rest::Client::Do.
  virtual sdk::rest::DoResult Do(const sdk::rest::Request& request, sdk::rest::Holder* success,
                                 sdk::rest::Holder* error) = 0;
  // Announces a request that a Do will send later. Clients that send one
  // request at a time ignore it.
  virtual void Prefetch(const sdk::rest::Request& request) { (void)request; }
  // How many requests per host the client keeps in flight at once.
  virtual std::size_t Parallelism() const { return 1; }
};

}  // namespace krest
