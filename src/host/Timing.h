#ifndef TOLVAR_TIMING_H
#define TOLVAR_TIMING_H

#include <ctime>
#include <iostream>

namespace Tolvar
{

/** Writes label, the processor seconds between the two clock readings (six
 *  significant digits), "s" and a line end, on the process's standard output. */
inline void writeTiming(char const* label, std::clock_t start, std::clock_t end)
{
  double const seconds = (static_cast<double>(end) - static_cast<double>(start)) / CLOCKS_PER_SEC;
  std::cout << label << seconds << "s" << std::endl;
}

} // namespace Tolvar

#endif
