// Whether a "FAILED" report has been printed in this process. The program's
// exit status follows it, so a failure the user has been told about never
// ends with the status of a success.
#pragma once

namespace krest {

bool FailureReported();
void NoteFailureReported();
// For tests that check whether a report was noted.
void ResetFailureReportedForTesting();

}  // namespace krest
