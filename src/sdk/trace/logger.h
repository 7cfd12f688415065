// Trace loggers and the process-wide trace logger.
//
// The user's trace setting chooses the destination: nothing ("" or "false"),
// the colour-capable standard error ("true"), or a file named by the setting
// (opened for appending, created with permission bits 0600, never truncated, so
// traces of successive commands follow one another). Each call writes its text
// with no prefix or time stamp in one write, adding "\n" unless the text ends
// with one; one lock per logger keeps a call's text whole. Trace lines carry
// outside text (error bodies, URLs from answers), so every text goes through
// Sanitize on its way out.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "sdk/trace/printer.h"

namespace sdk::trace {

// Chooses by the setting compared in lower case: "" or "false" a NullLogger,
// "true" NewStdLogger(), anything else NewFileLogger(setting) (the path keeps
// its case).
std::shared_ptr<Printer> NewLogger(std::string_view setting);
// Writes to sdk::terminal::ErrOutput(). Standard error is where a trace is
// read on the terminal, so control characters from outside text become U+FFFD
// there (sdk::terminal::SafeText); the line ends of HTTP dumps stay.
std::shared_ptr<PrinterCloser> NewStdLogger();
// Appends to the file at `path`. When it cannot be opened, the logger writes to
// standard error instead, and its first text says why.
std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path);
// Writes to `out`, which must outlive the logger; Close does nothing.
std::shared_ptr<PrinterCloser> NewStreamLogger(std::ostream& out);

// The logger the HTTP dumps go to: a NullLogger until start-up sets it.
Printer& Logger();
// Replaces the process-wide logger; nullptr restores the NullLogger.
void SetLogger(std::shared_ptr<Printer> logger);

}  // namespace sdk::trace
