// The trace logger interface. Commands write progress lines through it; with
// tracing off the logger is a NullLogger and every write is discarded.
#pragma once

#include <string_view>
#include <vector>

#include "sdk/base/format.h"
#include "sdk/base/value.h"

namespace sdk::trace {

class Printer {
 public:
  virtual ~Printer() = default;
  // The values' default textual forms one after another.
  virtual void Print(const std::vector<Value>& values) = 0;
  // The formatted text.
  virtual void Printf(std::string_view format, const std::vector<Value>& values) = 0;
  // The values separated by single blanks.
  virtual void Println(const std::vector<Value>& values) = 0;
  // False when every write is discarded, so callers can skip expensive work.
  virtual bool Enabled() const { return true; }

  // Convenience forms.
  template <class... Args>
  void Tracef(std::string_view format, const Args&... args) {
    Printf(format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  void Traceln(const Args&... args) {
    Println(std::vector<Value>{Value(args)...});
  }
};

class PrinterCloser : public Printer {
 public:
  virtual void Close() = 0;
};

class NullLogger : public PrinterCloser {
 public:
  void Print(const std::vector<Value>&) override {}
  void Printf(std::string_view, const std::vector<Value>&) override {}
  void Println(const std::vector<Value>&) override {}
  bool Enabled() const override { return false; }
  void Close() override {}
};

}  // namespace sdk::trace
