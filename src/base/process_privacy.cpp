/*
 * Marks the process as not dumpable through Linux's prctl.
 */
#include "base/process_privacy.h"

#include <sys/prctl.h>

namespace quill {

void KeepSecretsOutOfCoreDumps()
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace quill
