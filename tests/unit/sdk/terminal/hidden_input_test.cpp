// Hidden input on a real pseudo-terminal: the child process runs the standard
// UI on the terminal's slave side; the test types on the master side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sdk/platform/console.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"

namespace sdk::terminal {
namespace {

// A child on a pseudo-terminal. The test keeps its own descriptor on the
// slave side, so the terminal's mode can be read even after the child ended.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void()>& body) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      body();
      ::_exit(0);
    }
    if (pid_ > 0) slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0 && slave_ >= 0; }

  // Reads the terminal's output until `needle` has appeared. The deadline only
  // keeps a broken build from hanging the suite.
  bool ReadUntil(const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output_.find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return output_.find(needle) != std::string::npos;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits until the child has switched echo off, that is, is reading hidden.
  bool WaitForEchoOff() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      auto echo = platform::EchoEnabled(slave_);
      if (echo.ok() && !*echo) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void Type(const std::string& text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  bool EchoOn() { return platform::EchoEnabled(slave_).value_or(false); }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool reaped_ = false;
  std::string output_;
};

PromptOptions Hidden() {
  PromptOptions o;
  o.HideInput = true;
  o.HideDefault = true;
  o.NoLoop = true;
  return o;
}

TEST(HiddenInputTest, TypedAnswerIsNotEchoedAndReturnedExactly) {
  PtyChild child([] {
    SetColorsOff(true);
    auto ui = NewStdUI();
    std::string visible;
    ui->Prompt("Name", Hidden())->Resolve(nullptr);  // a caller's mistake: nothing happens
    PromptOptions plain;
    plain.HideDefault = true;
    Status first = ui->Prompt("Name", plain)->Resolve(&visible);
    std::string secret;
    Status second = ui->Prompt("Password", Hidden())->Resolve(&secret);
    bool echo = platform::EchoEnabled(STDIN_FILENO).value_or(false);
    ui->Say("RESULT %s %s %s echo=%t END", visible == "visible" ? "name-ok" : "name-wrong",
            secret == " s3cret \t" ? "answer-ok" : "answer-wrong",
            first || second ? "error" : "no-error", echo);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil("Name> ")) << child.output();
  child.Type("  visible \n");
  ASSERT_TRUE(child.ReadUntil("Password> ")) << child.output();
  ASSERT_TRUE(child.WaitForEchoOff());
  child.Type(" s3cret \t\n");
  ASSERT_TRUE(child.ReadUntil("END")) << child.output();
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string& out = child.output();
  EXPECT_NE(out.find("RESULT name-ok answer-ok no-error echo=true END"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << "the secret was echoed: " << out;
  // On a console the terminal echoes a plain answer; the prompt adds no copy.
  size_t first = out.find("visible");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("visible", first + 1), std::string::npos) << out;
  // The hidden answer's line end was written by the prompt.
  EXPECT_NE(out.find("Password> \r\n"), std::string::npos) << out;
  EXPECT_TRUE(child.EchoOn());
}

TEST(HiddenInputTest, InterruptOrTerminationRestoresEchoAndExitsWithStatusTwo) {
  struct Case {
    const char* name;
    std::function<void(PtyChild&)> interrupt;
  };
  const Case cases[] = {
      {"interrupt key", [](PtyChild& c) { c.Type("\x03"); }},
      {"SIGTERM", [](PtyChild& c) { ::kill(c.pid(), SIGTERM); }},
  };
  for (const auto& c : cases) {
    PtyChild child([] {
      SetColorsOff(true);
      auto ui = NewStdUI();
      auto answer = ui->AskForPassword("Pass phrase");
      ui->Say("NOT INTERRUPTED");
    });
    ASSERT_TRUE(child.started()) << c.name;
    ASSERT_TRUE(child.ReadUntil("Pass phrase> ")) << c.name << ": " << child.output();
    ASSERT_TRUE(child.WaitForEchoOff()) << c.name;
    child.Type("half-typed");
    c.interrupt(child);
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status)) << c.name << ": status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.name;
    EXPECT_TRUE(child.EchoOn()) << c.name << ": echo left off";
    EXPECT_EQ(child.output().find("NOT INTERRUPTED"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace sdk::terminal
