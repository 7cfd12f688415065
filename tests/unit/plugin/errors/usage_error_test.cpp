#include "plugin/errors/usage_error.h"

#include <gtest/gtest.h>

namespace krest {
namespace {

TEST(UsageErrorTest, RecognisedByIdentityNotByMessage) {
  sdk::Error usage = BuildErrorWithCause("unknown flag `h'");
  EXPECT_EQ(usage.message(), "unknown flag `h'");
  sdk::Error copy = usage;
  EXPECT_TRUE(IsUsageError(usage));
  EXPECT_TRUE(IsUsageError(copy));
  EXPECT_FALSE(IsUsageError(sdk::Error("unknown flag `h'")));
  EXPECT_EQ(CurrentUsageError().message(), "unknown flag `h'");
}

TEST(UsageErrorTest, OnlyTheLastOneMadeCounts) {
  sdk::Error first = BuildErrorWithCause("first");
  sdk::Error second = BuildErrorWithCause("second");
  EXPECT_FALSE(IsUsageError(first));
  EXPECT_TRUE(IsUsageError(second));
}

}  // namespace
}  // namespace krest
