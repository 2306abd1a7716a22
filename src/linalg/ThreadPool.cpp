#include "ThreadPool.h"

#include <chrono>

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
// hold up the very thread it waits for).
constexpr std::chrono::microseconds kBusyTime(20);
constexpr std::chrono::microseconds kSpinTime(200);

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
  : errors_(static_cast<size_t>(nbThread < 1 ? 1 : nbThread))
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
  try { call_(task_, member); }
  catch (...) { errors_[static_cast<size_t>(member - 1)] = std::current_exception(); }
}

void ThreadPool::runSection(Trampoline call, void const* task)
{
  for (std::exception_ptr& e : errors_) e = nullptr;
  call_ = call;
  task_ = task;
  if (!workers_.empty())
  {
    nbPending_.store(static_cast<int32_t>(workers_.size()), std::memory_order_relaxed);
    {
      // Under the lock, so that a worker about to sleep sees the new section.
      std::lock_guard<std::mutex> lock(mutex_);
      generation_.fetch_add(1, std::memory_order_release);
    }
    start_.notify_all();
  }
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
    seen = generation_.load(std::memory_order_acquire);
    runMember(member);
    if (nbPending_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
      // Under the lock, so that the caller cannot miss it between its test and its sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

} // namespace Tolvar
