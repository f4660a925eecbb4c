// The help's words for a POSIX system.
#include "app/unUsage.h"

// The instance lock is the user's, whichever session they start from.
const char* const UsageInstanceScope = "user";
const char* const UsageStateFolder = "$XDG_STATE_HOME/ZE_Dadadi/ (by default ~/.local/state/ZE_Dadadi/)";
