// The random number of an update request: uniform over 0 to 99 and never
// drawn from anything but the given source.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "plugin/commands/instance_update.h"

namespace krest {
namespace {

// A source that hands out the given results in order: a byte value, or -1
// with the given errno.
struct Scripted {
  struct Step {
    int byte;
    int err = 0;
  };
  std::vector<Step> steps;
  std::size_t calls = 0;

  RandomSource Source() {
    return [this](void* buffer, std::size_t length) -> long {
      EXPECT_GE(length, 1u);
      if (calls >= steps.size()) {
        ADD_FAILURE() << "source asked too often";
        errno = EIO;
        return -1;
      }
      const Step& s = steps[calls++];
      if (s.byte < 0) {
        errno = s.err;
        return -1;
      }
      *static_cast<unsigned char*>(buffer) = static_cast<unsigned char>(s.byte);
      return 1;
    };
  }
};

TEST(UpdateNumber, FailingSourceIsAnError) {
  for (int err : {ENOSYS, EFAULT}) {
    Scripted s{{{-1, err}}};
    auto n = DrawUpdateNumber(s.Source());
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error().message(), std::string("getrandom: ") + std::strerror(err));
    EXPECT_EQ(s.calls, 1u);
  }
  // A source that writes nothing is no source either.
  RandomSource empty = [](void*, std::size_t) -> long { return 0; };
  EXPECT_FALSE(DrawUpdateNumber(empty).ok());
}

TEST(UpdateNumber, UniformOverTheRange) {
  struct Case {
    std::vector<Scripted::Step> steps;
    std::int64_t number;
  };
  const std::vector<Case> cases = {
      {{{0}}, 0},
      {{{99}}, 99},
      {{{100}}, 0},
      {{{199}}, 99},
      // The top 56 byte values would favour 0 to 55: they are drawn again.
      {{{200}, {255}, {42}}, 42},
      // An interrupted call is repeated.
      {{{-1, EINTR}, {7}}, 7},
  };
  for (const Case& c : cases) {
    Scripted s{c.steps};
    auto n = DrawUpdateNumber(s.Source());
    ASSERT_TRUE(n.ok()) << n.error().message();
    EXPECT_EQ(n.value(), c.number);
    EXPECT_EQ(s.calls, c.steps.size());
  }
}

TEST(UpdateNumber, SystemSourceStaysInRange) {
  for (int i = 0; i < 200; ++i) {
    auto n = DrawUpdateNumber(SystemRandomSource());
    ASSERT_TRUE(n.ok()) << n.error().message();
    EXPECT_GE(n.value(), 0);
    EXPECT_LE(n.value(), 99);
  }
}

}  // namespace
}  // namespace krest
