#include "ThreadPool.h"

#include <chrono>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Tolvar
{

namespace
{
// How long a thread spins for the next section (or the caller for the end
// of one) before it sleeps: first busily, then yielding its core at each
// turn (on a machine with more threads than cores, a busy spinner would
// hold up the very thread it waits for). A millisecond: a long path's step
// with many active variables has serial stretches (the triangular solves,
// the rotations of R) of a few hundred microseconds between its sections,
// after which a sleeping worker woke too late to take any of the next one.
constexpr std::chrono::microseconds kBusyTime(20);
constexpr std::chrono::microseconds kSpinTime(1000);
// Chunks per member of a chunked section: enough for the others to take
// over the share of a member that is held up, few enough to cost nothing.
constexpr int32_t kChunksPerMember = 4;

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}
} // namespace

template <class Ready>
bool ThreadPool::spinUntil(Ready const& ready)
{
  auto const start = std::chrono::steady_clock::now();
  for (;;)
  {
    for (int i = 0; i < 64; ++i)
    {
      if (ready()) return true;
      relax();
    }
    auto const spent = std::chrono::steady_clock::now() - start;
    if (spent > kSpinTime) return ready();
    if (spent > kBusyTime) std::this_thread::yield();
  }
}

ThreadPool::ThreadPool(int32_t nbThread)
  : errors_(static_cast<size_t>(nbThread < 1 ? 1 : nbThread)),
    chunkState_(static_cast<size_t>(kChunksPerMember * (nbThread < 1 ? 1 : nbThread)))
{
  int32_t const nbWorker = nbThread < 1 ? 0 : nbThread - 1;
  workers_.reserve(static_cast<size_t>(nbWorker));
  for (int32_t t = 2; t <= nbWorker + 1; ++t) workers_.emplace_back(&ThreadPool::workerLoop, this, t);
}

ThreadPool::~ThreadPool()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_release);
  }
  start_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void ThreadPool::runMember(int32_t member)
{
  try { call_.load(std::memory_order_acquire)(task_.load(std::memory_order_acquire), member); }
  catch (...) { errors_[static_cast<size_t>(member - 1)] = std::current_exception(); }
}

void ThreadPool::notifyDone()
{
  // Under the lock, so that the caller cannot miss it between its test and its sleep.
  std::lock_guard<std::mutex> lock(mutex_);
  done_.notify_all();
}

// A section is published like a sequence lock: the counter turns odd, the
// section's fields are written, the counter turns even again. A worker
// reads the fields between two equal even readings, so it never mixes two
// sections, even when it reads late, after a chunked section it took no
// part in has ended.
void ThreadPool::runSection(Trampoline call, void const* task)
{
  for (std::exception_ptr& e : errors_) e = nullptr;
  // Odd first (acquire: nothing below moves above it), the fields as
  // release stores, even last (see workerLoop for the reading side).
  uint64_t const g = generation_.fetch_add(1, std::memory_order_acquire);
  chunked_.store(false, std::memory_order_release);
  call_.store(call, std::memory_order_release);
  task_.store(task, std::memory_order_release);
  nbPending_.store(static_cast<int32_t>(workers_.size()), std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.store(g + 2, std::memory_order_release);
  }
  if (!workers_.empty()) start_.notify_all();
  runMember(1);
  if (!workers_.empty())
  {
    auto const finished = [this] { return nbPending_.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(finished))
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, finished);
    }
  }
  for (std::exception_ptr const& e : errors_)
    if (e) std::rethrow_exception(e);
}

void ThreadPool::runChunks(PartTrampoline call, void const* part, int32_t count, int32_t grain)
{
  int64_t const nbGrain = (static_cast<int64_t>(count) + grain - 1) / grain;
  int32_t const nbChunk = static_cast<int32_t>(std::min<int64_t>(nbGrain, static_cast<int64_t>(chunkState_.size())));
  partError_ = nullptr;
  partErrorAt_ = std::numeric_limits<int32_t>::max();
  uint64_t const g = generation_.fetch_add(1, std::memory_order_acquire);
  chunked_.store(true, std::memory_order_release);
  partCall_.store(call, std::memory_order_release);
  task_.store(part, std::memory_order_release);
  count_.store(count, std::memory_order_release);
  grain_.store(grain, std::memory_order_release);
  nbChunk_.store(nbChunk, std::memory_order_release);
  nbDone_.store(0, std::memory_order_release);
  for (int32_t c = 0; c < nbChunk; ++c) chunkState_[static_cast<size_t>(c)].store(g + 2, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.store(g + 2, std::memory_order_release);
  }
  if (!workers_.empty()) start_.notify_all();
  takeChunks(g + 2, 1);
  auto const finished = [&] { return nbDone_.load(std::memory_order_acquire) == nbChunk; };
  if (!spinUntil(finished))
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, finished);
  }
  if (partError_) std::rethrow_exception(partError_);
}

void ThreadPool::takeChunks(uint64_t generation, int32_t member)
{
  // Acquire loads: had one of them read a field of a later section (written
  // once this one had ended), no chunk below can be taken.
  int32_t const nbChunk = nbChunk_.load(std::memory_order_acquire);
  int32_t const count = count_.load(std::memory_order_acquire);
  int32_t const grain = grain_.load(std::memory_order_acquire);
  PartTrampoline const call = partCall_.load(std::memory_order_acquire);
  void const* const part = task_.load(std::memory_order_acquire);
  int64_t const nbGrain = (static_cast<int64_t>(count) + grain - 1) / grain;
  int32_t const T = nbThread();
  // Member t's share: chunks ⌊(t−1)C/T⌋ .. ⌊tC/T⌋ − 1; then the others' in turn.
  int32_t const home = static_cast<int32_t>(static_cast<int64_t>(member - 1) * nbChunk / T);
  for (int32_t k = 0; k < nbChunk; ++k)
  {
    int32_t const chunk = (home + k) % nbChunk;
    uint64_t expected = generation;
    if (!chunkState_[static_cast<size_t>(chunk)].compare_exchange_strong(expected, generation + 1,
                                                                          std::memory_order_acq_rel))
      continue;
    // Chunk i takes grains ⌊iG/C⌋ .. ⌊(i+1)G/C⌋ − 1.
    int64_t const first = chunk * nbGrain / nbChunk * grain;
    int64_t const last = std::min<int64_t>((chunk + 1) * nbGrain / nbChunk * grain, count);
    try
    {
      if (first < last) call(part, static_cast<int32_t>(first), static_cast<int32_t>(last));
    }
    catch (...)
    {
      std::lock_guard<std::mutex> lock(errorMutex_);
      if (chunk < partErrorAt_)
      {
        partError_ = std::current_exception();
        partErrorAt_ = chunk;
      }
    }
    if (nbDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == nbChunk) notifyDone();
  }
}

void ThreadPool::workerLoop(int32_t member)
{
  uint64_t seen = 0;
  for (;;)
  {
    auto const started = [&] {
      return stopping_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen;
    };
    if (!spinUntil(started))
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, started);
    }
    if (stopping_.load(std::memory_order_acquire)) return;
    // A consistent reading of the current section (see runSection).
    uint64_t const g = generation_.load(std::memory_order_acquire);
    if (g & 1u) { relax(); continue; }
    // An acquire load, so that the check below comes after it; had it read
    // a later section's field, the check sees the counter moved.
    bool const chunked = chunked_.load(std::memory_order_acquire);
    if (generation_.load(std::memory_order_relaxed) != g) continue;
    seen = g;
    if (chunked)
    {
      takeChunks(g, member);
      continue;
    }
    runMember(member);
    if (nbPending_.fetch_sub(1, std::memory_order_acq_rel) == 1) notifyDone();
  }
}

} // namespace Tolvar
