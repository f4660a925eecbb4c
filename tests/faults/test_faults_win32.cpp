// The fault cases in the Windows build. Each of them makes its fault with POSIX means (a forked
// child with its own file-size limit or user, flock, FIFOs, mode bits, cut ELF files, folder names
// that are not text), so they are reported here as skipped, under their own names. The Windows
// log's own faults (a log renamed or deleted by another process between lines, devices at the
// log's name, rotation while another program holds the log open) are in tests/platform.
#include <gtest/gtest.h>

namespace {

TEST(LogFaults, TheLogFileOrItsFolderReplacedAndPutBack) { GTEST_SKIP() << "POSIX only: runs in a forked child"; }
TEST(LogFaults, TheLogFileLockedByAnotherHolderStillTakesLines) { GTEST_SKIP() << "POSIX only: flock"; }
TEST(LogFaults, OnlyAWritersLockPutsTheRotationOff) { GTEST_SKIP() << "POSIX only: flock and fcntl locks"; }
TEST(LogFaults, TheLogFolderNotWritableThenWritableAgain) { GTEST_SKIP() << "POSIX only: mode bits"; }
TEST(LogFaults, ALogDueForRotationInAReadOnlyFolderKeepsItsLines) { GTEST_SKIP() << "POSIX only: mode bits"; }
TEST(LogFaults, AFilePlantedAtTheLogsNameIsNotWrittenAndTheLogGoesToTheStateFolder) {
    GTEST_SKIP() << "POSIX only: symbolic and hard links, owners, mode bits";
}
TEST(LogFaults, OurOwnLogInAFolderOthersMayWriteIsWrittenAtItsName) { GTEST_SKIP() << "POSIX only: mode bits"; }
TEST(LogFaults, DiskFullFailsTheLineThatDoesNotFitAndWritingGoesOnOnceThereIsRoom) {
    GTEST_SKIP() << "POSIX only: a file-size limit (setrlimit) in a forked child";
}
TEST(LogFaults, DiskFullLineLandsInTheFreshLogAfterRotation) {
    GTEST_SKIP() << "POSIX only: a file-size limit (setrlimit) in a forked child";
}
TEST(LogFaults, ProcessesWritingOneLogRotateItOnceKeepingTheFullGeneration) { GTEST_SKIP() << "POSIX only: fork"; }
TEST(DamagedLibrary, ATruncatedCopyIsRefusedAndTheProgramCarriesOn) { GTEST_SKIP() << "POSIX only: ELF files"; }
TEST(ConfigFaults, DamagedAndHugeFilesReadWithoutCrashingAndWithinBounds) {
    GTEST_SKIP() << "POSIX only: memory limits in a forked child";
}
TEST(ConfigFaults, SaveThatDoesNotFitLeavesTheOldFileAsItWas) {
    GTEST_SKIP() << "POSIX only: a file-size limit (setrlimit) in a forked child";
}
TEST(SpecialFiles, AFifoIsRefusedWithoutWaitingForItsPeer) { GTEST_SKIP() << "POSIX only: FIFOs"; }
TEST(UnreadableFolderNames, TheLogAndTheLibraryAreFoundWhereTheyAre) {
    GTEST_SKIP() << "POSIX only: folder names that are bytes, not text of the code page";
}

}  // namespace
