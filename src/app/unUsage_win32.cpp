// The help's words for Windows.
#include "app/unUsage.h"

// The mutex lives in the session's namespace.
const char* const UsageInstanceScope = "session";
const char* const UsageStateFolder = "%LOCALAPPDATA%\\ZE_Dadadi\\";
