/*
 * Builds a RunControl whose interrupt check belongs to the thread that calls hostRunControl.
 */
#include "HostRunControl.h"

#include "Interrupt.h"

namespace Tolvar
{

RunControl hostRunControl(std::ostream* out, int32_t nbThread)
{
  RunControl control;
  control.out = out;
  control.nbThread = nbThread;
  control.interruptCheck = InterruptCheck();
  return control;
}

} // namespace Tolvar
