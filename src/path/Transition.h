#ifndef TOLVAR_TRANSITION_H
#define TOLVAR_TRANSITION_H

#include <cstdint>

namespace Tolvar
{

/** How one path step was derived from the previous one: the variable that
 *  entered and the one that left, 0 standing for none. */
struct Transition
{
  int32_t added;
  int32_t dropped;
};

} // namespace Tolvar

#endif
