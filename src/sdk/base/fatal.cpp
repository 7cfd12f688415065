/*
 * Ends the process on an unrecoverable error, after flushing standard output so the message on
 * standard error comes last, with exit status 2.
 */
#include "sdk/base/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sdk {

void Fatal(std::string_view message) {
  std::fflush(stdout);
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::exit(2);
}

void Fatal(std::string_view message, const Error& cause) {
  std::string line(message);
  line += ": ";
  // The cause's text follows the message after ": ".
  line += cause.message();
  Fatal(line);
}

}  // namespace sdk
