/*
 * Writes HTTP request and response dumps to a Printer's trace output. Each is headed by a
 * coloured, translated label and a local RFC 3339 timestamp. A dump that failed is reported
 * through Print with its error message instead, and nothing is traced for it.
 */
#include "sdk/trace/dump_writer.h"

#include <ctime>

#include "sdk/base/format.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/color.h"
#include "sdk/trace/sanitize.h"

namespace sdk::trace {

std::string FormatRfc3339(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is the local offset east of UTC in seconds. Example: -16200 gives sign "-", 16200 /
  // 3600 = 4 hours and (16200 / 60) % 60 = 30 minutes, so "-04:30". Fractions of a second are not
  // written.
  long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(buf) + "Z";
  std::string sign = offset < 0 ? "-" : "+";
  if (offset < 0) offset = -offset;
  return std::string(buf) + Sprintf("%s%02d:%02d", sign, offset / 3600, (offset / 60) % 60);
}

void WriteRequestDump(Printer& out, std::chrono::system_clock::time_point start,
                      const Result<std::string>& dump, bool multipart) {
  if (!dump.ok()) {
    out.Print({Value(sdk::i18n::T("An error occurred while dumping request:\n{{.Error}}\n",
                                  {{"Error", Value(dump.error().message())}}))});
    return;
  }
  out.Tracef("\n%s [%s]\n%s\n", sdk::terminal::HeaderColor(sdk::i18n::T("REQUEST:")),
             FormatRfc3339(start), Sanitize(dump.value()));
  // The note comes after the dump, on its own trace line.
  if (multipart) out.Traceln("[MULTIPART/FORM-DATA CONTENT HIDDEN]");
}

void WriteResponseDump(Printer& out, std::chrono::system_clock::time_point end,
                       std::chrono::duration<double, std::milli> elapsed,
                       const Result<std::string>& dump, bool binary) {
  if (!dump.ok()) {
    out.Print({Value(sdk::i18n::T("An error occurred while dumping response:\n{{.Error}}\n",
                                  {{"Error", Value(dump.error().message())}}))});
    return;
  }
  // %.0f rounds the elapsed milliseconds, so 12.6 ms shows as "13ms".
  out.Tracef("\n%s [%s] %s %.0fms\n%s\n", sdk::terminal::HeaderColor(sdk::i18n::T("RESPONSE:")),
             FormatRfc3339(end), sdk::terminal::HeaderColor(sdk::i18n::T("Elapsed:")),
             elapsed.count(), Sanitize(dump.value()));
  if (binary) out.Traceln("[SKIP BINARY OCTET-STREAM CONTENT]");
}

}  // namespace sdk::trace
