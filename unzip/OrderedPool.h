#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellumar::unzip {

// Worker threads that take jobs in the order they are handed in and give them
// back finished, in that same order, on the calling thread. While the calling
// thread waits it works on queued jobs itself rather than sleep. At most
// `maxUnfinished` jobs are out being worked on and at most `maxInFlight` wait
// to be given back; a full window is worked down to half before more is
// handed out, so the calling thread wakes once per many jobs.
//
// Each thread has a `State` of its own (a decoder, say): each worker makes a
// default one, the calling thread lends its own. `Work` must not throw. Knows
// nothing of what the jobs do.
template <typename Job, typename State>
class OrderedPool final {
  public:
    using Work = std::function<void(State& state, Job& job)>;
    using Finish = std::function<void(Job& job)>;

    OrderedPool(std::size_t maxUnfinished, std::size_t maxInFlight, State& callerState, Work work,
                Finish finish)
        : m_maxUnfinished(maxUnfinished),
          m_maxInFlight(maxInFlight),
          m_callerState(callerState),
          m_work(std::move(work)),
          m_finish(std::move(finish)) {}
    ~OrderedPool() { Stop(); }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // Starts `workers` threads; without any, every job is worked and given
    // back the moment it is handed in.
    void Start(unsigned workers) {
        for (unsigned i = 0; i < workers; ++i) {
            m_workers.emplace_back([this] { WorkerLoop(); });
        }
    }

    // Ends the threads once the queue is empty.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shutdown = true;
        }
        m_workReady.notify_all();
        for (std::thread& worker : m_workers) {
            worker.join();
        }
        m_workers.clear();
    }

    void Submit(std::unique_ptr<Job> job) {
        if (m_workers.empty()) {
            m_work(m_callerState, *job);
            m_finish(*job);
            return;
        }
        auto slot = std::make_unique<Slot>();
        slot->job = std::move(job);
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back(slot.get());
            ++m_unfinished;
            wake = m_idle > 0;
        }
        m_inFlight.push_back(std::move(slot));
        if (wake) {
            m_workReady.notify_one();
        }
        Collect();
        if (m_unfinished.load(std::memory_order_relaxed) >= m_maxUnfinished ||
            m_inFlight.size() >= m_maxInFlight) {
            WaitUntil(m_maxUnfinished / 2, m_maxInFlight / 2);
        }
    }

    // Gives back every job handed in.
    void Drain() {
        if (!m_inFlight.empty()) {
            WaitUntil(0, 0);
        }
    }

  private:
    struct Slot {
        std::unique_ptr<Job> job;
        std::atomic<bool> done{false};
    };

    void WorkerLoop() {
        State state{};
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                while (!m_shutdown && m_pending.empty()) {
                    ++m_idle;
                    m_workReady.wait(lock);
                    --m_idle;
                }
                if (m_pending.empty()) {
                    return;
                }
                slot = m_pending.front();
                m_pending.pop_front();
            }
            m_work(state, *slot->job);
            Done(*slot);
        }
    }

    void Done(Slot& slot) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            slot.done.store(true, std::memory_order_release);
            --m_unfinished;
            // The calling thread sleeps only until what it waits for has come.
            wake = m_waiting && (&slot == m_waitFor || m_unfinished <= m_waitUnfinished);
        }
        if (wake) {
            m_jobDone.notify_one();
        }
    }

    // Gives back the finished jobs at the front, in order.
    void Collect() {
        while (!m_inFlight.empty() && m_inFlight.front()->done.load(std::memory_order_acquire)) {
            const std::unique_ptr<Slot> slot = std::move(m_inFlight.front());
            m_inFlight.pop_front();
            m_finish(*slot->job);
        }
    }

    // Gives back finished jobs until at most `unfinished` are still being
    // worked on and at most `inFlight` wait to be given back.
    void WaitUntil(std::size_t unfinished, std::size_t inFlight) {
        for (;;) {
            Collect();
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                const bool reported = m_inFlight.size() <= inFlight;
                if (m_unfinished <= unfinished && reported) {
                    return;
                }
                if (m_pending.empty()) {
                    // Too many to give back: wait for the oldest; else for the count.
                    Slot* front = reported ? nullptr : m_inFlight.front().get();
                    m_waiting = true;
                    m_waitFor = front;
                    m_waitUnfinished = reported ? unfinished : 0;
                    m_jobDone.wait(lock, [&] {
                        return (front != nullptr && front->done.load(std::memory_order_acquire)) ||
                               m_unfinished <= m_waitUnfinished;
                    });
                    m_waiting = false;
                    m_waitFor = nullptr;
                    continue;
                }
                slot = m_pending.front();
                m_pending.pop_front();
            }
            m_work(m_callerState, *slot->job);
            Done(*slot);
        }
    }

    const std::size_t m_maxUnfinished;
    const std::size_t m_maxInFlight;
    State& m_callerState;
    Work m_work;
    Finish m_finish;

    // The queue and the count not yet done are shared under m_mutex;
    // m_inFlight (in order, awaiting Finish) is the calling thread's own.
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_jobDone;
    std::deque<Slot*> m_pending;
    std::atomic<std::size_t> m_unfinished{0};
    std::size_t m_idle = 0;
    bool m_waiting = false;
    const Slot* m_waitFor = nullptr;
    std::size_t m_waitUnfinished = 0;
    bool m_shutdown = false;
    std::vector<std::thread> m_workers;
    std::deque<std::unique_ptr<Slot>> m_inFlight;
};

}  // namespace vellumar::unzip
