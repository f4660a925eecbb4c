// How the private per-user folder of an instance is chosen, with the places it looks at handed
// in, so that tests can lay out what a machine may have lying about.
#pragma once
#include <sys/types.h>

#include <string>

namespace platform {

// The folder where instance `name` of user `uid` keeps its lock and activation socket. Only the
// user and the file system decide it, never the environment, so that a start from a login shell,
// under su or from cron finds what another start made: <userRuntimeBase>/<uid> (the system's
// /run/user/<uid>) when it is a real folder of that user that nobody else may enter, else
// <tempBase>/<name>-<uid>, made with mode 0700 when missing and taken only when it is a real
// folder (no symlink) of that user with exactly that mode. Empty, and `why` (when given) says what
// was found, when neither can be had.
std::string PrivateRuntimeDirIn(const std::string& name, const std::string& userRuntimeBase,
                                const std::string& tempBase, uid_t uid, std::string* why);

}  // namespace platform
