// The hourglass hook: no-op by default, restored on every way out, errors included, and the
// scoped installation puts the previous hook back.
#include "decode/Hourglass.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Hourglass, NoHookIsANoOp)
{
  EXPECT_NO_THROW({ Hourglass hourglass; });
}

TEST(Hourglass, RestoredWhenTheScopeEnds)
{
  int shown = 0;
  ScopedHourglassHook hook({[&] { ++shown; }, [&] { --shown; }});
  {
    Hourglass hourglass;
    EXPECT_EQ(shown, 1);
  }
  EXPECT_EQ(shown, 0);
}

TEST(Hourglass, RestoredWhenAnErrorLeavesTheScope)
{
  int shown = 0;
  ScopedHourglassHook hook({[&] { ++shown; }, [&] { --shown; }});
  EXPECT_THROW(
      {
        Hourglass hourglass;
        EXPECT_EQ(shown, 1);
        throw std::runtime_error("UUCODE: Message format error");
      },
      std::runtime_error);
  EXPECT_EQ(shown, 0);
}

TEST(Hourglass, AShowThatFailsRestoresNothing)
{
  int restored = 0;
  ScopedHourglassHook hook({[] { throw std::runtime_error("no cursor"); }, [&] { ++restored; }});
  EXPECT_THROW({ Hourglass hourglass; }, std::runtime_error);
  EXPECT_EQ(restored, 0);
}

TEST(Hourglass, ARestoreThatFailsIsSwallowed)
{
  ScopedHourglassHook hook({[] {}, [] { throw std::runtime_error("no cursor"); }});
  EXPECT_NO_THROW({ Hourglass hourglass; });
}

TEST(Hourglass, TheHookThatShowedRestores)
{
  int first = 0, second = 0;
  ScopedHourglassHook outer({[&] { ++first; }, [&] { --first; }});
  {
    Hourglass hourglass;
    ScopedHourglassHook inner({[&] { ++second; }, [&] { --second; }});
    // hourglass goes out of scope after inner: it restores through the hook that showed it
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

TEST(Hourglass, ScopedHookPutsThePreviousBack)
{
  int outerCalls = 0, innerCalls = 0;
  ScopedHourglassHook outer({[&] { ++outerCalls; }, {}});
  {
    ScopedHourglassHook inner({[&] { ++innerCalls; }, {}});
    Hourglass hourglass;
  }
  { Hourglass hourglass; }
  EXPECT_EQ(innerCalls, 1);
  EXPECT_EQ(outerCalls, 1);
}

TEST(Hourglass, ScopedHookRestoredOnError)
{
  int calls = 0;
  EXPECT_THROW(
      {
        ScopedHourglassHook hook({[&] { ++calls; }, {}});
        throw std::runtime_error("x");
      },
      std::runtime_error);
  { Hourglass hourglass; }
  EXPECT_EQ(calls, 0);
  // The default is back: nothing installed.
  const HourglassHook previous = SetHourglassHook({});
  EXPECT_FALSE(previous.Show);
  EXPECT_FALSE(previous.Restore);
}
