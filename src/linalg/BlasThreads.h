#ifndef TOLVAR_BLASTHREADS_H
#define TOLVAR_BLASTHREADS_H

namespace Tolvar
{

/** While it lives, a threaded BLAS runs each call on the calling thread
 *  alone: the core's own threads each call the BLAS on their blocks of
 *  rows, and a BLAS that also started its threads for each of those calls
 *  would have them wait on one another (OpenBLAS serializes concurrent
 *  calls on its one team of threads). The BLAS's setting is restored when
 *  the guard ends. Only OpenBLAS (found by its own functions, looked up at
 *  run time) has such a setting here; with any other BLAS, or a single
 *  threaded one, the guard does nothing. */
class SingleThreadedBlas
{
  public:
    /** The threads the BLAS would run a call on (1 when it has no such
     *  setting). */
    static int blasThreads();

    /** Takes effect only when `active` (the core runs several threads). */
    explicit SingleThreadedBlas(bool active);
    ~SingleThreadedBlas();
    SingleThreadedBlas(SingleThreadedBlas const&) = delete;
    SingleThreadedBlas& operator=(SingleThreadedBlas const&) = delete;

  private:
    int saved_ = 0;
};

} // namespace Tolvar

#endif
