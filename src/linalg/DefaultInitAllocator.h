#ifndef TOLVAR_DEFAULTINITALLOCATOR_H
#define TOLVAR_DEFAULTINITALLOCATOR_H

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Tolvar
{

/** std::allocator whose value-less construction leaves a double (any
 *  trivial type) uninitialized: a vector resized with it does not write
 *  its new entries, so that a large buffer filled by several threads is
 *  first touched by them, in parallel, not zeroed by the caller. Explicit
 *  values (resize(n, 0.), assign, insert) are written as usual. */
template <class T>
class DefaultInitAllocator : public std::allocator<T>
{
  public:
    template <class U>
    struct rebind { using other = DefaultInitAllocator<U>; };

    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(DefaultInitAllocator<U> const&) noexcept {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};

} // namespace Tolvar

#endif
