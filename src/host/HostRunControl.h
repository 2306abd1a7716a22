#ifndef TOLVAR_HOSTRUNCONTROL_H
#define TOLVAR_HOSTRUNCONTROL_H

#include <cstdint>
#include <iostream>

#include "../solver/RunControl.h"

namespace Tolvar
{

/** The RunControl of an entry point: messages to `out` (the process's
 *  standard output by default, as the original entry points write; R's
 *  console or null for the R functions), `nbThread` threads, and R's
 *  interrupt check installed, so that Ctrl-C ends the computation between
 *  two steps or two folds. */
RunControl hostRunControl(std::ostream* out = &std::cout, int32_t nbThread = 1);

} // namespace Tolvar

#endif
