#include "plugin/errors/usage_error.h"

#include <gtest/gtest.h>

namespace krest {
namespace {

TEST(UsageErrorTest, RecognisedByKindNotByMessage) {
  sdk::Error first = BuildErrorWithCause("unknown flag `h'");
  sdk::Error second = BuildErrorWithCause("second");
  EXPECT_EQ(first.message(), "unknown flag `h'");
  sdk::Error copy = first;
  EXPECT_TRUE(IsUsageError(first));
  EXPECT_TRUE(IsUsageError(copy));
  // Making another one does not take the first one's kind away.
  EXPECT_TRUE(IsUsageError(second));
  EXPECT_FALSE(IsUsageError(sdk::Error("unknown flag `h'")));
}

}  // namespace
}  // namespace krest
