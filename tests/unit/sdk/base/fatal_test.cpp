#include "sdk/base/fatal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace sdk {
namespace {

TEST(FatalDeathTest, EndsWithStatusTwoAndNamesTheCause) {
  EXPECT_EXIT(Fatal("configuration error", Error("cannot parse /x/config.json: bad")),
              ::testing::ExitedWithCode(2),
              "^configuration error: cannot parse /x/config.json: bad\n$");
  EXPECT_EXIT(Fatal("plain"), ::testing::ExitedWithCode(2), "^plain\n$");
}

TEST(FatalDeathTest, WhatWasWrittenToStandardOutputIsNotLost) {
  // Standard output of a death test goes nowhere we can read, but a pipe
  // shows whether buffered output was flushed before the end.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EXIT(
      {
        ::dup2(fds[1], 1);
        std::fputs("partial output", stdout);
        Fatal("boom");
      },
      ::testing::ExitedWithCode(2), "boom");
  ::close(fds[1]);
  char buf[64] = {};
  ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "partial output");
}

}  // namespace
}  // namespace sdk
