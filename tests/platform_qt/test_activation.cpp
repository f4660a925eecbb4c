// Window activation between instances: its socket is kept where only this user can reach it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/instance.h"
#include "qt/platform/activation_qt.h"
#include "test_support.h"

namespace {

// The variable that names a separate instance's private folder, and those that must not move it,
// set for one test.
class ActivationSocket : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {platform::RuntimeDirEnvironmentName, "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = ::getenv(name);
            saved_.emplace_back(name, value ? value : "", value != nullptr);
        }
    }
    void TearDown() override {
        for (const auto& [name, value, set] : saved_) {
            if (set)
                ::setenv(name.c_str(), value.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    std::vector<std::tuple<std::string, std::string, bool>> saved_;
    testsupport::TempDir dir_;  // made by mkdtemp: ours, mode 0700
};

TEST_F(ActivationSocket, ListensInTheRuntimeFolder) {
    ::setenv(platform::RuntimeDirEnvironmentName, dir_.path().c_str(), 1);
    platform::ActivationServer server(QStringLiteral("ZE_ActivationTest"));
    ASSERT_TRUE(server.Listening());
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ / "ZE_ActivationTest.activate").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(ActivationSocket, AListenThatFailsIsSaid) {
    // A socket path longer than a local socket address can hold cannot listen.
    std::string deep = dir_.path();
    while (deep.size() < 160) {
        deep += "folder/";
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    ::setenv(platform::RuntimeDirEnvironmentName, deep.c_str(), 1);
    platform::ActivationServer server(QStringLiteral("ZE_ActivationTest"));
    EXPECT_FALSE(server.Listening());
    EXPECT_NE(server.Error().find("cannot listen"), std::string::npos) << server.Error();
}

TEST_F(ActivationSocket, NeverFallsBackToTheSharedTempFolder) {
    // The private folder is one others can reach (here: the named one, left open to others): no
    // socket at all rather than one others can reach.
    const std::string planted = dir_ / "open";
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    ::setenv(platform::RuntimeDirEnvironmentName, planted.c_str(), 1);
    platform::ActivationServer server(QStringLiteral("ZE_ActivationTest"));
    EXPECT_FALSE(server.Listening());
    EXPECT_NE(server.Error().find("private run-time folder"), std::string::npos) << server.Error();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().string());
    EXPECT_EQ(names, std::vector<std::string>{planted});
    EXPECT_TRUE(std::filesystem::is_empty(planted));
}

// A second start looks for the first one's socket where the first made it, whatever its own
// environment says (a start under su or from cron has other variables, or none).
TEST_F(ActivationSocket, TheSecondStartFindsTheFirstsSocketWhateverItsEnvironment) {
    ::unsetenv(platform::RuntimeDirEnvironmentName);
    const QString name = QStringLiteral("ZE_ActivationEnvTest_%1").arg(::getpid());
    const std::string otherTmp = dir_ / "tmp";
    ASSERT_EQ(::mkdir(otherTmp.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    ::setenv("TMPDIR", otherTmp.c_str(), 1);
    const QString first = platform::ActivationServer::SocketName(name);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    const QString second = platform::ActivationServer::SocketName(name);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(first.toStdString(), second.toStdString());
    EXPECT_FALSE(first.startsWith(QString::fromStdString(dir_.path()))) << first.toStdString();
    // The per-user folder it may have made in the shared temp folder goes with the test.
    const std::string made = "/tmp/" + name.toStdString() + "-" + std::to_string(::geteuid());
    if (second.toStdString().starts_with(made + "/")) ::rmdir(made.c_str());
}

}  // namespace
