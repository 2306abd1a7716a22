#ifndef TOLVAR_THREADPOOL_H
#define TOLVAR_THREADPOOL_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Tolvar
{

/** A fixed team of threads that runs one parallel section at a time.
 *
 *  A pool of nbThread() threads owns nbThread() − 1 workers, started once by
 *  the constructor; the calling thread takes part as member 1. run(task)
 *  calls task(t) once for every member t = 1..nbThread() and returns when all
 *  have finished, so a section costs two hand-overs and no thread creation or
 *  allocation. An exception thrown by a member is carried to the caller of
 *  run() (the one of the lowest-numbered member when several throw), after
 *  every member has finished.
 *
 *  The sections of a path's step follow each other within microseconds, far
 *  less than it takes to wake a sleeping thread: between sections the
 *  workers, and the caller waiting for them, spin for a short while on the
 *  section counter before they sleep on a condition variable.
 *
 *  Sections of one pool must not overlap: run() is called from one thread at
 *  a time. */
class ThreadPool
{
  public:
    explicit ThreadPool(int32_t nbThread);
    ~ThreadPool();
    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    int32_t nbThread() const { return static_cast<int32_t>(workers_.size()) + 1; }

    template <class Task>
    void run(Task const& task)
    {
      runSection(&invoke<Task>, &task);
    }

    /** Below this many multiplications a product is done on the calling
     *  thread: handing it to the pool would cost more than it saves. */
    static constexpr double minParallelWork = 65536.;

    /** part(first, last) over contiguous parts of [0, count), one per
     *  member, cut at multiples of `grain`; on the calling thread alone
     *  (one part) when `pool` is null or `work` is below minParallelWork.
     *  Only for parts whose results do not depend on where the cuts fall. */
    template <class Part>
    static void forParts(ThreadPool* pool, double work, int32_t count, int32_t grain, Part const& part)
    {
      if (pool == nullptr || work < minParallelWork || count <= grain)
      {
        part(0, count);
        return;
      }
      int32_t const T = pool->nbThread();
      int64_t const nbGrain = (static_cast<int64_t>(count) + grain - 1) / grain;
      pool->run([&](int32_t t) {
        // Member t takes grains ⌊(t−1)g/T⌋ .. ⌊tg/T⌋ − 1.
        int64_t const first = (t - 1) * nbGrain / T * grain;
        int64_t const last = std::min<int64_t>(t * nbGrain / T * grain, count);
        if (first < last) part(static_cast<int32_t>(first), static_cast<int32_t>(last));
      });
    }

  private:
    using Trampoline = void (*)(void const*, int32_t);
    template <class Task>
    static void invoke(void const* task, int32_t member) { (*static_cast<Task const*>(task))(member); }

    void runSection(Trampoline call, void const* task);
    void workerLoop(int32_t member);
    void runMember(int32_t member);

    /** Spins until `ready()` or the spin time is over; true when ready. */
    template <class Ready>
    static bool spinUntil(Ready const& ready);

    std::vector<std::thread> workers_;
    std::vector<std::exception_ptr> errors_;   // by member, reset at each section
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    Trampoline call_ = nullptr;
    void const* task_ = nullptr;
    std::atomic<uint64_t> generation_{0};      // sections started so far
    std::atomic<int32_t> nbPending_{0};        // workers still in the current section
    std::atomic<bool> stopping_{false};
};

} // namespace Tolvar

#endif
