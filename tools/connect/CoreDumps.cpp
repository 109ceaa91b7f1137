/*
 * Makes two system calls in turn, first the core size limit, then the dumpable flag; a failure
 * throws with errno and skips the rest.
 */
#include "CoreDumps.h"

#include <cerrno>
#include <system_error>

#include <sys/prctl.h>
#include <sys/resource.h>

void TurnOffCoreDumps()
{
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot turn off core dumps");
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot turn off core dumps");
}
