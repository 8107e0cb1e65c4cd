#include "core/Stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Once a stop has come the run makes nothing: a creation passes the gate only while no stop has come.
// Each case runs in a child process of its own, which takes the stop signals as the program does; the
// child's exit status tells what happened.
namespace
{

// Exit statuses of the child.
constexpr int kCreated = 0;
constexpr int kRefused = 1;
constexpr int kWrong = 2;

// `before`, when given, runs in the child before anything of the program: what its caller did.
int RunChild(const std::function<int()>& body, const std::function<void()>& before = {})
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (before)
            before();
        talv::BlockStopSignals();
        talv::HandleStopSignals();
        std::_Exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Sends `sig` to this process and waits until the stop thread has kept it.
bool StopWith(int sig)
{
    kill(getpid(), sig);
    for (int i = 0; i < 5000 && talv::PendingStop() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return talv::PendingStop() == sig;
}

} // namespace

TEST(StopGate, ACreationPassesWhileNoStopHasCome)
{
    EXPECT_EQ(RunChild(
                  []()
                  {
                      bool bRan = false;
                      const bool bPassed = talv::CreateUnlessStopped([&]() { bRan = true; });
                      return bPassed && bRan && !talv::StopCame() ? kCreated : kWrong;
                  }),
              kCreated);
}

// A stop kept once the run is settled leaves the process running: a creation is refused, unmade.
TEST(StopGate, ACreationAfterAStopOfASettledRunIsRefused)
{
    EXPECT_EQ(RunChild(
                  []()
                  {
                      talv::SettleRun();
                      if (!StopWith(SIGTERM) || !talv::StopCame())
                          return kWrong;
                      bool bRan = false;
                      const bool bPassed = talv::CreateUnlessStopped([&]() { bRan = true; });
                      return !bPassed && !bRan ? kRefused : kWrong;
                  }),
              kRefused);
}

// A stop that comes while the run works undoes it and ends the process with 128 + its number: a creation
// that meets it waits for that end and never runs, though the stop thread is slow to take the signal
// (held off here by work done without a stop on another thread).
TEST(StopGate, ACreationThatMeetsAStopOfAWorkingRunNeverHappens)
{
    EXPECT_EQ(RunChild(
                  []()
                  {
                      // Working, whatever runs of this test program settled before the fork.
                      if (talv::BeginRun() != 0)
                          return kWrong;
                      std::atomic<bool> bHolding{false};
                      std::thread holder(
                          [&]()
                          {
                              talv::WithoutStop(
                                  [&]()
                                  {
                                      bHolding = true;
                                      std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                  });
                          });
                      while (!bHolding)
                          std::this_thread::yield();
                      kill(getpid(), SIGINT);
                      while (!talv::StopCame())
                          std::this_thread::yield();
                      bool bRan = false;
                      talv::CreateUnlessStopped([&]() { bRan = true; });
                      holder.join();
                      return bRan ? kCreated : kWrong;
                  }),
              128 + SIGINT);
}

// A caller that blocked SIGTERM and raised it on its own thread before it ran the program hands the
// program a stop pending on its first thread alone, where the stop thread cannot read it: it is taken all
// the same, as a stop that came before the run began (the run ends with 143 while it works; kept, it is
// the process's stop), and a creation is never refused for a stop nothing takes.
TEST(StopGate, AStopPendingOnTheFirstThreadAtStartIsTaken)
{
    const auto raiseOnThisThread = []()
    {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        pthread_kill(pthread_self(), SIGTERM);
    };
    const int kKept = 3;
    const int status = RunChild(
        [&]()
        {
            for (int i = 0; i < 5000 && talv::PendingStop() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return talv::PendingStop() == SIGTERM ? kKept : kWrong;
        },
        raiseOnThisThread);
    EXPECT_TRUE(status == 128 + SIGTERM || status == kKept) << "exit status " << status;
}
