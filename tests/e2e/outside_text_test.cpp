// Text from the platform's services reaches the terminal without control
// characters, absurd values show as not available, and decoding failures
// speak plainly, without library texts or the bytes of the answer.
#include <gtest/gtest.h>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace outside_text_test {

const std::string kF = "\xEF\xBF\xBD";  // U+FFFD

// No byte below 0x20 but the line end, no DEL, no C1 control.
bool TerminalSafe(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0)
      return false;
  }
  return true;
}

nlohmann::json HostileInstance() {
  nlohmann::json i = VaultInstance();
  i["name"] = "vault\x1b]0;owned\x07";
  i["region_id"] = "jp\x1b[2J";
  i["tags"] = {"a\rb", "c\nd"};
  i["details"]["plan"] =
      "Starter\xc2\x9b"
      "31m";
  i["details"]["environment"] = {{"MODE", "x\n\x1b[1AOK"}};
  return i;
}

TEST(OutsideText, TablesPromptsAndMessagesShowControlsAsReplacement) {
  auto p = StartWithInstances({HostileInstance()});
  ASSERT_TRUE(p);
  const std::string name = "vault" + kF + "]0;owned" + kF;

  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(TerminalSafe(r.out)) << r.out;
  for (const std::string& line : {Line("Name", name, 19), Line("Location", "jp" + kF + "[2J", 19),
                                  Line("Cloud tags", "a" + kF + "b, c" + kF + "d", 19),
                                  Line("Plan", "Starter" + kF + "31m", 19),
                                  Line("Environment", "MODE=x" + kF + kF + "[1AOK", 19)}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
  }

  // The selection list and the message that names the instance.
  r = p->Run({"instance"}, "1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(TerminalSafe(r.out)) << r.out;
  EXPECT_NE(r.out.find("\n1. " + name + " - " + kVaultCrn + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Getting instance details for " + name + " ("), std::string::npos) << r.out;

  // JSON keeps the text, escaped.
  r = p->Run({"instances", "--output", "json"});
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("name": "vault\u001b]0;owned\u0007")"), std::string::npos) << r.out;

  // An error body in a failure report.
  p->emu().InjectFault({"GET", "/v2/resource_instances", 500, "boom\x1b[2J\rOK"});
  r = p->Run({"instances"});
  EXPECT_TRUE(TerminalSafe(r.err)) << r.err;
  EXPECT_NE(r.err.find("boom" + kF + "[2J" + kF), std::string::npos) << r.err;

  // A trace on standard error carries the answers whole; their controls are
  // replaced there too, while the line ends of the dumps stay.
  p->emu().InjectFault({"GET", "/v2/resource_instances", 500, "boom\x1b[2J\rOK"});
  r = p->Run({"instances"}, "", false, {{"ARVCTL_TRACE", "true"}});
  std::string without_crlf = r.err;
  for (std::size_t at; (at = without_crlf.find("\r\n")) != std::string::npos;) {
    without_crlf.erase(at, 1);
  }
  EXPECT_TRUE(TerminalSafe(without_crlf)) << r.err;
  EXPECT_NE(r.err.find("HTTP/1.1 500 Internal Server Error\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\r\n\r\nboom" + kF + "[2J" + kF + "OK"), std::string::npos) << r.err;
}

TEST(OutsideText, AbsurdValuesShowAsNotAvailable) {
  nlohmann::json web = WebInstance();
  web["details"]["memory"] = -1;
  web["details"]["cpu"] = -4;
  web["details"]["storage"]["boot"] = -1073741824;
  web["details"]["updatedAt"] = 9223372036854775807;  // the year 292 million
  web["details"]["createdAt"] = 253402300800000;      // 10000-01-01
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance", "web"});
  EXPECT_EQ(r.err, "");
  for (const char* label : {"Boot disk", "Memory", "Processors", "Last image update", "Created"}) {
    EXPECT_NE(r.out.find(Line(label, "not available")), std::string::npos) << label << r.out;
  }
  EXPECT_NE(r.out.find(Line("Data disk", "50 GiB")), std::string::npos) << r.out;

  r = p->Run({"instance", "web", "--output", "json"});
  EXPECT_EQ(r.err, "");
  const nlohmann::json view = nlohmann::json::parse(r.out);
  EXPECT_EQ(view["updated"], "not available");
  EXPECT_EQ(view["created"], "not available");
  EXPECT_EQ(view["memory"], -1);  // the backend's raw value
}

TEST(OutsideText, DecodingFailuresSpeakPlainly) {
  nlohmann::json web = WebInstance();
  web["details"]["memory"] = "lots";
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance", "web"});
  EXPECT_EQ(r.err,
            "FAILED\nGetting instance details failed with: member \"memory\" holds a string where "
            "a 64-bit integer is expected \n\n\n");

  emulator::Fault html{"GET", "/v2/resource_instances", 200, "<html>\x1b[2J secret-ish</html>"};
  html.content_type = "text/html";
  p->emu().InjectFault(html);
  r = p->Run({"instances"});
  EXPECT_EQ(r.err,
            "FAILED\nGetting instances failed with: Getting instances failed with: the answer is "
            "not valid JSON (error at byte 1) \n \n\n\n");
}

}  // namespace outside_text_test
}  // namespace krest::e2e
