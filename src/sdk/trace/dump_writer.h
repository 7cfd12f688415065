// Writes the HTTP dumps of the trace: an empty line, a heading such as
// "REQUEST: [2024-05-01T10:00:00+02:00]" or
// "RESPONSE: [2024-05-01T10:00:01+02:00] Elapsed: 153ms", then the dump with
// its secrets hidden. Multipart request bodies and octet-stream response
// bodies are left out of the dump and a line says so.
#pragma once

#include <chrono>
#include <string>

#include "sdk/base/result.h"
#include "sdk/trace/printer.h"

namespace sdk::trace {

// RFC 3339 to the second in the local time zone: "2024-05-01T10:00:00+02:00",
// or with "Z" when the local zone is UTC.
std::string FormatRfc3339(std::chrono::system_clock::time_point t);

// `dump` is the HTTP/1.1 text of the request (without body when `multipart`),
// or the error that kept it from being made.
void WriteRequestDump(Printer& out, std::chrono::system_clock::time_point start,
                      const Result<std::string>& dump, bool multipart);

// `elapsed` is the time from the start of the request to the end of the
// response; `binary` says the body was left out of the dump.
void WriteResponseDump(Printer& out, std::chrono::system_clock::time_point end,
                       std::chrono::duration<double, std::milli> elapsed,
                       const Result<std::string>& dump, bool binary);

}  // namespace sdk::trace
