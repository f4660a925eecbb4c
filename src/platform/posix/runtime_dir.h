// How the private per-user folder of an instance is chosen, with the places it looks at handed
// in, so that tests can lay out what a machine may have lying about.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// The folders where instance `name` of user `uid` may keep its lock, best first. Only the user and
// the file system decide them, never the environment, so that a start from a login shell, under su
// or from cron finds what another start made. First <tempBase>/<name>-<uid>, made with mode 0700
// when missing and taken only when it is a real folder (no symlink) of that user with exactly that
// mode: it stays whether or not the user is logged in. Then <userRuntimeBase>/<uid> (the system's
// /run/user/<uid>) when it is a real folder of that user that nobody else may enter: it comes with
// the first login session and goes with the last. An instance locks in every one of them, so that
// a start sees a running instance whichever of them came or went in between. Empty, and `why`
// (when given) says what was found, when neither can be had.
std::vector<std::string> PrivateRuntimeDirsIn(const std::string& name, const std::string& userRuntimeBase,
                                              const std::string& tempBase, uid_t uid, std::string* why);
// The first of them (where the activation socket lies), or empty.
std::string PrivateRuntimeDirIn(const std::string& name, const std::string& userRuntimeBase,
                                const std::string& tempBase, uid_t uid, std::string* why);

}  // namespace platform
