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
 *  the constructor; the calling thread takes part as member 1.
 *
 *  - run(task) calls task(t) once for every member t = 1..nbThread(), on
 *    that member's thread, and returns when all have finished. An exception
 *    thrown by a member is carried to the caller of run() (the one of the
 *    lowest-numbered member when several throw), after every member has
 *    finished.
 *  - forParts(pool, work, count, grain, part) cuts [0, count) into chunks
 *    of whole grains, a few per member. Each member first takes the chunks
 *    of its own contiguous share (the same from one section to the next,
 *    so that the data it reads stay in its core's cache), then any chunk
 *    still left; the call returns when every chunk is done, without waiting
 *    for a member that found none. On a machine with more runnable threads
 *    than cores a member may be held up for a whole time slice: the others
 *    then do its share instead of waiting for it. For parts whose results
 *    do not depend on where the cuts fall.
 *
 *  A section costs two hand-overs and no thread creation or allocation. The
 *  sections of a path's step follow each other within microseconds, far
 *  less than it takes to wake a sleeping thread: between sections the
 *  workers, and the caller waiting for them, spin for a short while on the
 *  section counter before they sleep on a condition variable.
 *
 *  Sections of one pool must not overlap: they are started from one thread
 *  at a time. */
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

    /** part(first, last) over chunks of [0, count) cut at multiples of
     *  `grain`; on the calling thread alone (one part) when `pool` is null or
     *  `work` is below minParallelWork. The first exception of a part (by
     *  position) reaches the caller once every chunk has been done. */
    template <class Part>
    static void forParts(ThreadPool* pool, double work, int32_t count, int32_t grain, Part const& part)
    {
      if (pool == nullptr || work < minParallelWork || count <= grain)
      {
        part(0, count);
        return;
      }
      pool->runChunks(&invokePart<Part>, &part, count, grain);
    }

  private:
    using Trampoline = void (*)(void const*, int32_t);
    using PartTrampoline = void (*)(void const*, int32_t, int32_t);
    template <class Task>
    static void invoke(void const* task, int32_t member) { (*static_cast<Task const*>(task))(member); }
    template <class Part>
    static void invokePart(void const* part, int32_t first, int32_t last)
    { (*static_cast<Part const*>(part))(first, last); }

    void runSection(Trampoline call, void const* task);
    void runChunks(PartTrampoline call, void const* part, int32_t count, int32_t grain);
    /** Takes and does chunks of the chunked section `generation` until
     *  none is left, those of `member`'s share first. */
    void takeChunks(uint64_t generation, int32_t member);
    void workerLoop(int32_t member);
    void runMember(int32_t member);
    void notifyDone();

    /** Spins until `ready()` or the spin time is over; true when ready. */
    template <class Ready>
    static bool spinUntil(Ready const& ready);

    std::vector<std::thread> workers_;
    std::vector<std::exception_ptr> errors_;   // by member, reset at each section
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::atomic<uint64_t> generation_{0};      // sections started so far
    std::atomic<bool> stopping_{false};
    // The current section, published by the increment of generation_.
    std::atomic<bool> chunked_{false};
    std::atomic<Trampoline> call_{nullptr};
    std::atomic<PartTrampoline> partCall_{nullptr};
    std::atomic<void const*> task_{nullptr};
    std::atomic<int32_t> count_{0}, grain_{0}, nbChunk_{0};
    // Members sections: workers still in it.
    std::atomic<int32_t> nbPending_{0};
    // Chunked sections: per chunk, the section's number while it is free
    // and that number + 1 once taken (a worker who read an ended section
    // late can never take a chunk of a later one), and the chunks done.
    std::vector<std::atomic<uint64_t>> chunkState_;
    std::atomic<int32_t> nbDone_{0};
    std::mutex errorMutex_;
    std::exception_ptr partError_;
    int32_t partErrorAt_ = 0;
};

} // namespace Tolvar

#endif
