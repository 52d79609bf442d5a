/*
 * Checks OrderedPool, which hands submitted jobs to worker threads that each have their own state.
 * Its finishing callback runs on the thread that submits, in submission order, even when jobs
 * complete out of order. With zero workers the caller's own state does all the work.
 */
#include "unzip/OrderedPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace vellumar::unzip {
namespace {

struct Job {
    int number = 0;
    std::chrono::microseconds work{0};
    std::thread::id workedOn;
};

// Counts the jobs each thread's state worked on.
struct Counter {
    int worked = 0;
};

TEST(OrderedPool, GivesJobsBackInTheirOrderOnTheCallingThread) {
    for (const unsigned workers : {0U, 1U, 3U}) {
        Counter caller;
        std::vector<int> order;
        std::vector<std::thread::id> finishedOn;
        bool workedElsewhere = false;
        // `caller` is the state used when work runs on the calling thread. The first callback does
        // the work, and the second finishes a job in order.
        OrderedPool<Job, Counter> pool(
            8, 16, caller,
            [](Counter& state, Job& job) {
                std::this_thread::sleep_for(job.work);
                job.workedOn = std::this_thread::get_id();
                ++state.worked;
            },
            [&](Job& job) {
                order.push_back(job.number);
                finishedOn.push_back(std::this_thread::get_id());
                workedElsewhere = workedElsewhere || job.workedOn != std::this_thread::get_id();
            });
        pool.Start(workers);
        std::mt19937 draw(7);
        for (int i = 0; i < 200; ++i) {
            // Early jobs take longest, so later ones finish first.
            auto job = std::make_unique<Job>();
            job->number = i;
            job->work = std::chrono::microseconds(i < 20 ? 2000 : draw() % 200);
            pool.Submit(std::move(job));
        }
        // Drain finishes every submitted job before Stop ends the workers.
        pool.Drain();
        pool.Stop();

        ASSERT_EQ(order.size(), 200u) << workers;
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(order[std::size_t(i)], i) << workers;
        }
        for (const std::thread::id id : finishedOn) {
            EXPECT_EQ(id, std::this_thread::get_id());
        }
        // Only with real workers can the work happen on a thread other than the caller's.
        EXPECT_EQ(workedElsewhere, workers > 0) << workers;
        if (workers == 0) {
            // With no workers, all 200 jobs are worked on using the caller's state.
            EXPECT_EQ(caller.worked, 200);
        }
    }
}

}  // namespace
}  // namespace vellumar::unzip
