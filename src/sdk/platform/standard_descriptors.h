// The standard descriptors 0, 1 and 2 as the process finds them at start.
// A descriptor that the parent left closed would be taken by the next file the
// process opens (the trace file, say), and whatever the process then writes
// to its standard output would land in that file. Start-up therefore puts
// /dev/null in each closed place before anything else opens a file, and
// remembers which were closed, so that output written to a closed standard
// output is still reported as lost.
#pragma once

namespace sdk::platform {

struct ClosedStandardDescriptors {
  bool in = false;
  bool out = false;
  bool err = false;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed.
ClosedStandardDescriptors OpenClosedStandardDescriptors();

}  // namespace sdk::platform
