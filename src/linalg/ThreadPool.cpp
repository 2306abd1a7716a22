#include "ThreadPool.h"

namespace Tolvar
{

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
    stopping_ = true;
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
  if (!workers_.empty())
  {
    std::lock_guard<std::mutex> lock(mutex_);
    call_ = call;
    task_ = task;
    nbPending_ = static_cast<int32_t>(workers_.size());
    ++generation_;
  }
  else
  {
    call_ = call;
    task_ = task;
  }
  start_.notify_all();
  runMember(1);
  if (!workers_.empty())
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return nbPending_ == 0; });
  }
  for (std::exception_ptr const& e : errors_)
    if (e) std::rethrow_exception(e);
}

void ThreadPool::workerLoop(int32_t member)
{
  uint64_t seen = 0;
  for (;;)
  {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    runMember(member);
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --nbPending_ == 0;
    }
    if (last) done_.notify_one();
  }
}

} // namespace Tolvar
