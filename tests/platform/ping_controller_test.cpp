/*
 * Checks the three ping schedules: uniform time, uniform distance and a list of times given by the
 * user. Each schedule is built on a motion controller, whose speed turns a time spacing into a
 * distance or the reverse. The tests set it up, call Init and then step it with NextPingTime until
 * it returns false, comparing the times written. They also check that refused settings leave the
 * earlier ones in place and that ResetTime starts the schedule again.
 */
#include "platform/MotionLinear.h"
#include "platform/MotionStationary.h"
#include "platform/PingConstDist.h"
#include "platform/PingConstTime.h"
#include "platform/PingUser.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace talv
{
namespace
{

// Returns the motion controller already initialised, so a schedule built on it can ask for its
// speed at once.
std::shared_ptr<LinearMotionController> Linear(double speed)
{
    auto motion = std::make_shared<LinearMotionController>();
    motion->SetSpeed(Speed(speed));
    motion->Init();
    return motion;
}

// Times of successive NextPingTime calls while they return true (at most `limit`).
std::vector<double> PingTimes(PingController& c, int limit = 100)
{
    std::vector<double> out;
    double t = -1.0;
    // The limit is tested before the call, so a schedule without an end is not stepped once too
    // often. The time written by a call that returns false is not collected.
    while (static_cast<int>(out.size()) < limit && c.NextPingTime(t))
        out.push_back(t);
    return out;
}

TEST(PingConstTime, DefaultScheduleAndItsEnd)
{
    PingConstTime c(std::make_shared<StationaryMotionController>());
    EXPECT_EQ(c.Name(), "Uniform Time");
    ASSERT_TRUE(c.Init());
    // The rate type tells schedules set in time (1) from those set in distance (2); the user list
    // also reports 1.
    EXPECT_EQ(c.GetPingRateType(), 1);
    double t = -1.0;
    for (int k = 0; k < 10; ++k)
    {
        // Ping k is at k seconds with the default spacing of 1 s, and the ping index counts from
        // 0.
        ASSERT_TRUE(c.NextPingTime(t)) << k;
        EXPECT_EQ(t, k);
        EXPECT_EQ(c.CurPing(), k);
    }
    // The eleventh call ends the run but still advances the time.
    EXPECT_FALSE(c.NextPingTime(t));
    EXPECT_EQ(t, 10.0);

    c.ResetTime();
    // The index goes back to -1, meaning no ping yet, so that the next call yields ping 0 at time
    // 0.
    EXPECT_EQ(c.CurPing(), -1);
    ASSERT_TRUE(c.NextPingTime(t));
    EXPECT_EQ(t, 0.0);
}

TEST(PingConstTime, WithoutMaxPingsItNeverStops)
{
    PingConstTime c(std::make_shared<StationaryMotionController>());
    ASSERT_TRUE(c.SetDeltaPing(Time(0.5)));
    c.Init();
    // Switching the limit off lets the schedule run past the default count of 10. Ping k is at 0.5
    // k seconds, so entry 49 is 24.5; multiples of a half are exact in a double.
    c.UseMaxPings(false);
    const std::vector<double> times = PingTimes(c, 50);
    ASSERT_EQ(times.size(), 50u);
    EXPECT_EQ(times[3], 1.5);
    EXPECT_EQ(times[49], 24.5);
}

TEST(PingConstTime, SpacingAlongTheTrack)
{
    PingConstTime c(Linear(2.0));
    ASSERT_TRUE(c.SetDeltaPing(Time(1.5)));
    EXPECT_EQ(c.PingInterval(), 1.5);
    EXPECT_EQ(c.DeltaPing(), 3.0); // 2 m/s x 1.5 s

    test::LogCapture log;
    EXPECT_FALSE(c.SetDeltaPing(Time(0.0)));
    EXPECT_TRUE(log.HasError("Ping time spacing must be positive (0 s given)"));
    // Comparisons with NaN are false, so a check written as "zero or less" would let it pass. It
    // has to be refused, and the spacing of 1.5 s kept.
    EXPECT_FALSE(c.SetDeltaPing(Time(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(c.PingInterval(), 1.5);
}

TEST(PingController, SetNumPingsRefusesZero)
{
    PingConstTime c(std::make_shared<StationaryMotionController>());
    test::LogCapture log;
    EXPECT_FALSE(c.SetNumPings(0));
    EXPECT_TRUE(log.HasError("Controller - Number of pings must be >0"));
    EXPECT_EQ(c.NumPings(), 10);
    // This value lies above 2147483647, the largest 32-bit signed number, and must be refused by
    // name instead of wrapping to a negative count.
    EXPECT_FALSE(c.SetNumPings(3000000000u));
    EXPECT_TRUE(log.HasError("Controller - Number of pings of 3000000000 is too large"));
    EXPECT_EQ(c.NumPings(), 10);

    ASSERT_TRUE(c.SetNumPings(3));
    c.Init();
    EXPECT_EQ(PingTimes(c), (std::vector<double>{0, 1, 2}));
}

TEST(PingController, KeepsItsPlatformAndMaxPingsSwitch)
{
    PingConstTime c(std::make_shared<StationaryMotionController>());
    EXPECT_EQ(c.GetPlatform(), nullptr);
    EXPECT_TRUE(c.IsUsingMaxPings());
    // The return value reports that the setting was accepted, not the new state of the switch, so
    // passing false still returns true.
    EXPECT_TRUE(c.UseMaxPings(false));
    EXPECT_FALSE(c.IsUsingMaxPings());
    EXPECT_TRUE(c.SetPlatform(nullptr));
}

TEST(PingConstDist, TimesFromTheSpeed)
{
    PingConstDist c(Linear(2.0));
    EXPECT_EQ(c.Name(), "Uniform Distance");
    EXPECT_EQ(c.GetPingRateType(), 2);
    ASSERT_TRUE(c.Init());
    // 1 m at 2 m/s is half a second.
    EXPECT_EQ(PingTimes(c), (std::vector<double>{0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5}));
    EXPECT_EQ(c.PingInterval(), 0.5);
    EXPECT_EQ(c.DeltaPing(), 1.0);
    EXPECT_EQ(c.PingTime(), 5.0); // the refused eleventh ping still wrote its time

    // 3 m at 4 m/s takes 0.75 s, so the three pings are at 0, 0.75 and 1.5 s.
    PingConstDist spaced(Linear(4.0));
    ASSERT_TRUE(spaced.SetDeltaPing(Length(3.0)));
    spaced.SetNumPings(3);
    spaced.Init();
    EXPECT_EQ(PingTimes(spaced), (std::vector<double>{0, 0.75, 1.5}));
    EXPECT_EQ(spaced.PingInterval(), 0.75);
}

TEST(PingConstDist, APlatformThatDoesNotMovePingsEveryStopHopTime)
{
    // Time is distance divided by speed, which has no value at speed zero. The schedule then uses
    // the stop-hop time, 10 s by default, for both the ping times and the reported interval.
    PingConstDist c(std::make_shared<StationaryMotionController>());
    c.Init();
    c.SetNumPings(3);
    EXPECT_EQ(PingTimes(c), (std::vector<double>{0, 10, 20}));
    // The interval is the one it pings at, not a division by the zero speed.
    EXPECT_EQ(c.PingInterval(), 10.0);
    ASSERT_TRUE(c.SetDeltaTimeStopHop(Time(4.0)));
    EXPECT_EQ(c.PingInterval(), 4.0);

    // A linear track with speed 0 takes the same path as a stationary platform: the speed decides,
    // not the kind of motion controller.
    PingConstDist stopped(Linear(0.0));
    stopped.SetDeltaTimeStopHop(Time(2.5));
    stopped.SetNumPings(3);
    stopped.Init();
    EXPECT_EQ(PingTimes(stopped), (std::vector<double>{0, 2.5, 5.0}));
    EXPECT_EQ(stopped.PingInterval(), 2.5);

    // A schedule without a motion controller is accepted as well and pings at the default 10 s.
    PingConstDist noMotion(nullptr);
    noMotion.SetNumPings(2);
    noMotion.Init();
    EXPECT_EQ(PingTimes(noMotion), (std::vector<double>{0, 10}));
}

TEST(PingConstDist, RefusedSettings)
{
    PingConstDist c(Linear(1.0));
    test::LogCapture log;
    EXPECT_FALSE(c.SetDeltaPing(Length(0.0)));
    EXPECT_TRUE(log.HasError("Ping distance must be positive (0 m given)"));
    EXPECT_FALSE(c.SetDeltaPing(Length(-2.5)));
    EXPECT_TRUE(log.HasError("Ping distance must be positive (-2.5 m given)"));
    EXPECT_FALSE(c.SetDeltaTimeStopHop(Time(-1.0)));
    EXPECT_TRUE(log.HasError("Time between pings must be positive (-1 s given)"));
    // The defaults of 1 m and 10 s are still there after the three refusals.
    EXPECT_EQ(c.DeltaPing(), 1.0);
    EXPECT_EQ(c.StopHopTime(), 10.0);
}

TEST(PingUser, PingsAtTheListedTimes)
{
    PingUser c(Linear(2.0));
    EXPECT_EQ(c.Name(), "User Times");
    EXPECT_EQ(c.GetPingRateType(), 1); // scheduled in time from construction
    ASSERT_TRUE(c.SetPingTimes(std::vector<double>{0, 2, 5}));
    // The count follows the length of the list, replacing the default of 10.
    EXPECT_EQ(c.NumPings(), 3);
    ASSERT_TRUE(c.Init());
    EXPECT_EQ(c.GetPingRateType(), 1);

    double t = -1.0;
    EXPECT_EQ(c.PingInterval(), 2.0); // before the first ping
    ASSERT_TRUE(c.NextPingTime(t));
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(c.PingInterval(), 2.0);
    ASSERT_TRUE(c.NextPingTime(t));
    EXPECT_EQ(t, 2.0);
    // The interval is the gap that led to the current ping: 2 s at time 2, although the next gap
    // is 3 s. The first ping has no gap behind it, so it reports the one ahead.
    EXPECT_EQ(c.PingInterval(), 2.0);
    EXPECT_EQ(c.DeltaPing(), 4.0); // 2 m/s x 2 s
    ASSERT_TRUE(c.NextPingTime(t));
    EXPECT_EQ(t, 5.0);
    EXPECT_EQ(c.PingInterval(), 3.0);
    // The list is exhausted: the time is left alone and the spacing stays the last one.
    EXPECT_FALSE(c.NextPingTime(t));
    EXPECT_EQ(t, 5.0);
    EXPECT_EQ(c.PingInterval(), 3.0);

    c.ResetTime();
    ASSERT_TRUE(c.NextPingTime(t));
    EXPECT_EQ(t, 0.0);
}

TEST(PingUser, TheEndOfTheListStopsEvenWithoutMaxPings)
{
    PingUser c(std::make_shared<StationaryMotionController>());
    ASSERT_TRUE(c.SetPingTimes(std::vector<double>{1, 3, 4, 9}));
    c.Init();
    c.UseMaxPings(false);
    EXPECT_EQ(PingTimes(c), (std::vector<double>{1, 3, 4, 9}));

    // A count below the list's length stops earlier, and below two leaves no spacing.
    PingUser cut(std::make_shared<StationaryMotionController>());
    cut.SetPingTimes(std::vector<double>{1, 3, 4, 9});
    // The count is cut after the list is set, because setting a list sets the count to its length
    // and would undo an earlier cut.
    cut.SetNumPings(2);
    cut.Init();
    EXPECT_EQ(PingTimes(cut), (std::vector<double>{1, 3}));
    EXPECT_EQ(cut.PingInterval(), 2.0);
    cut.SetNumPings(1);
    EXPECT_EQ(cut.PingInterval(), 0.0);
}

TEST(PingUser, ListRules)
{
    PingUser c(Linear(2.0));
    test::LogCapture log;
    EXPECT_FALSE(c.Init());
    EXPECT_TRUE(log.HasError("No times specified for ping controller"));
    EXPECT_FALSE(c.SetPingTimes(std::vector<double>{}));
    EXPECT_EQ(log.Count(eLogType::Error, "No times specified for ping controller"), 2);
    // Pings are numbered from 1 in the message: the equal entries at indexes 1 and 2 are called
    // ping 2 and ping 3. Equal times are refused just as falling ones are.
    EXPECT_FALSE(c.SetPingTimes(std::vector<double>{0, 1, 1}));
    EXPECT_TRUE(log.HasError(
        "User-defined ping times must be monotonically increasing (ping 2 at 1 s, ping 3 at 1 s)"));
    EXPECT_FALSE(c.SetPingTimes(std::vector<double>{0, 2, 1}));
    // Infinity is greater than 0 and so passes the test for rising times; it needs a check of its
    // own.
    EXPECT_FALSE(c.SetPingTimes(std::vector<double>{0, std::numeric_limits<double>::infinity()}));
    EXPECT_TRUE(log.HasError("User-defined ping times must be finite"));
    // None of the refused lists was stored, and the count is still the default of 10.
    EXPECT_TRUE(c.PingTimes().empty());
    EXPECT_EQ(c.NumPings(), 10);

    ASSERT_TRUE(c.SetPingTimes(std::vector<Time>{Time(7.0)}));
    EXPECT_EQ(c.NumPings(), 1);
    // A single time has no gap, so the interval is 0 and the distance is 0 as well, even at 2 m/s.
    EXPECT_EQ(c.DeltaPing(), 0.0);
    EXPECT_EQ(c.PingInterval(), 0.0);
    ASSERT_TRUE(c.Init());
    EXPECT_EQ(PingTimes(c), (std::vector<double>{7.0}));
}

} // namespace
} // namespace talv
