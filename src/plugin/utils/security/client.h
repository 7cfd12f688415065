// The commands' view of the network: one operation, Do, which sends a REST
// request and hands the body to the success or error holder. The plugin's
// backend client (HTTPSClient) implements it; tests give commands a fake.
#pragma once

#include "sdk/rest/client.h"

namespace krest {

class Client {
 public:
  virtual ~Client() = default;
  // The response (when one arrived) and the error, as sdk::rest::Client::Do.
  virtual sdk::rest::DoResult Do(const sdk::rest::Request& request, sdk::rest::Holder* success,
                                 sdk::rest::Holder* error) = 0;
};

}  // namespace krest
