/*
 * Keeps one process-wide atomic flag: it starts false, NoteFailureReported sets it, and only the
 * testing reset clears it.
 */
#include "plugin/errors/failure_report.h"

#include <atomic>

namespace krest {

namespace {
std::atomic<bool> failure_reported{false};
}

bool FailureReported() { return failure_reported.load(); }

void NoteFailureReported() { failure_reported.store(true); }

void ResetFailureReportedForTesting() { failure_reported.store(false); }

}  // namespace krest
