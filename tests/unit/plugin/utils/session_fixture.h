// A session over fakes for tests of the helpers and commands: the context and
// plugin configuration in memory, the terminal on string streams, a trace
// logger that keeps its lines, and a client that answers from canned
// responses. The session reads its endpoints once, so a test that changes
// them afterwards calls Rebuild().
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/session.h"
#include "sdk/base/format.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"
#include "tests/unit/plugin/utils/fakes.h"

namespace krest::testing {

class RecordingPrinter : public sdk::trace::Printer {
 public:
  void Print(const std::vector<sdk::Value>& v) override { lines.push_back(sdk::JoinPrint(v)); }
  void Printf(std::string_view f, const std::vector<sdk::Value>& v) override {
    lines.push_back(sdk::FormatValues(f, v));
  }
  void Println(const std::vector<sdk::Value>& v) override { lines.push_back(sdk::JoinPrintln(v)); }
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::vector<std::string> lines;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() { sdk::terminal::SetColorsOff(true); }

  Session& session() {
    if (!session_) {
      session_ = std::make_unique<Session>(
          context_, std::make_unique<sdk::terminal::TerminalUI>(in_, out_, err_), logger_,
          std::make_unique<FakeClient>(transport_));
    }
    return *session_;
  }
  void Rebuild() { session_.reset(); }

  std::vector<std::string> SentUrls() const {
    std::vector<std::string> urls;
    for (const auto& r : transport_->sent) urls.push_back(r.url);
    return urls;
  }

  FakeContext context_;
  std::shared_ptr<CannedTransport> transport_ = std::make_shared<CannedTransport>();
  std::shared_ptr<RecordingPrinter> logger_ = std::make_shared<RecordingPrinter>();
  std::istringstream in_;
  std::ostringstream out_, err_;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace krest::testing
