/*
 * Builds the trace loggers and keeps the process-wide one. Each Print, Printf and Println of a
 * LineLogger formats its values and passes the text through Sanitize. It then adds a final newline
 * when one is missing and hands the text, under that logger's own mutex, to the subclass's Write.
 * StreamLogger writes to an ostream, through SafeText when that stream is the terminal, and
 * FileLogger writes to an append-mode descriptor. NewLogger maps the user's setting to one of
 * these or to a NullLogger, and Current holds the shared logger that Logger reads and SetLogger
 * replaces.
 */
#include "sdk/trace/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "sdk/base/format.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/safe_text.h"
#include "sdk/trace/sanitize.h"

namespace sdk::trace {

namespace {

// The line logger: each call's text in one write, "\n" added unless present.
class LineLogger : public PrinterCloser {
 public:
  void Print(const std::vector<Value>& values) override { Output(JoinPrint(values)); }
  void Printf(std::string_view format, const std::vector<Value>& values) override {
    Output(FormatValues(format, values));
  }
  void Println(const std::vector<Value>& values) override { Output(JoinPrintln(values)); }

 protected:
  // Write errors are ignored: tracing never stops a command.
  virtual void Write(std::string_view text) = 0;

 private:
  // Sanitising happens before the lock, so only the write itself is serialised. An empty result
  // still becomes a single "\n".
  void Output(std::string_view raw) {
    std::string text = Sanitize(raw);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::lock_guard lock(mu_);
    Write(text);
  }
  std::mutex mu_;
};

class StreamLogger : public LineLogger {
 public:
  // `terminal`: the stream is standard error, where a trace is read on the
  // terminal, so the controls that outside text may hold are replaced there.
  StreamLogger(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void Close() override {}

 protected:
  void Write(std::string_view raw) override {
    std::string safe;
    std::string_view text = raw;
    // safe owns the replaced text, so the view taken from it stays valid until the write below.
    if (terminal_) text = safe = sdk::terminal::SafeText(raw, sdk::terminal::TextShape::kTrace);
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    // Clearing the error state keeps one failed write from putting the stream into a state that
    // drops every later trace line.
    out_.clear();
  }

 private:
  std::ostream& out_;
  bool terminal_;
};

class FileLogger : public LineLogger {
 public:
  explicit FileLogger(int fd) : fd_(fd) {}
  ~FileLogger() override { Close(); }
  // Setting fd_ to -1 makes a second Close, such as the one from the destructor, skip ::close, and
  // it also ends Write's loop at once.
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 protected:
  void Write(std::string_view text) override {
    // An append-mode descriptor puts each write at the end, whole.
    size_t done = 0;
    // The loop resumes after a partial write. EINTR retries, while zero bytes or any other error
    // ends the call with the rest unwritten, since tracing never stops a command.
    while (fd_ >= 0 && done < text.size()) {
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A function-local static is built on first use, so Logger() works even before SetLogger and
// during other static initialisation.
std::shared_ptr<Printer>& Current() {
  static std::shared_ptr<Printer> current = std::make_shared<NullLogger>();
  return current;
}

}  // namespace

std::shared_ptr<Printer> NewLogger(std::string_view setting) {
  std::string lower = Lower(setting);
  // Example: "TRUE" lowers to "true" and gives the standard error logger. "Trace.LOG" is compared
  // in lower case but opened under its original name.
  if (lower.empty() || lower == "false") return std::make_shared<NullLogger>();
  if (lower == "true") return NewStdLogger();
  return NewFileLogger(std::string(setting));
}

std::shared_ptr<PrinterCloser> NewStdLogger() {
  return std::make_shared<StreamLogger>(sdk::terminal::ErrOutput(), true);
}

std::shared_ptr<PrinterCloser> NewStreamLogger(std::ostream& out) {
  return std::make_shared<StreamLogger>(out, false);
}

std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing to programs the process starts. The 0600 bits
  // apply only when the file is created; an existing file keeps its permissions and contents.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) return std::make_shared<FileLogger>(fd);
  std::string cause = "open " + path + ": " + std::strerror(errno);
  auto fallback = NewStdLogger();
  // The explanation goes through the fallback logger, so it is sanitised and made terminal-safe
  // like any other trace line.
  fallback->Print(
      {Value(sdk::i18n::T("An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n",
                          {{"Path", Value(path)}, {"Error", Value(cause)}}))});
  return fallback;
}

Printer& Logger() { return *Current(); }

void SetLogger(std::shared_ptr<Printer> logger) {
  Current() = logger ? std::move(logger) : std::make_shared<NullLogger>();
}

}  // namespace sdk::trace
