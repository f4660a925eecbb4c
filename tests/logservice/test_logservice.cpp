// ulm-logsystem as the system's log component: what its clients say reaches a datagram socket of
// the test's own as RFC 5424 messages, and a real rsyslogd over TCP, also across the collector's
// restart. The service runs by hand on a private bus; the test talks to it as a client would.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "dbus/private_bus.h"

namespace {

using testsupport::PrivateBus;
using testsupport::TempDir;
using testsupport::WaitUntil;

const QString kWork = QStringLiteral("ULM_LogSystem.Service_Work");

// A client of the work role on a connection of its own, calling as the program's client does but
// waiting for every answer: an answer that comes says the service did not hang on the call.
class Client {
public:
    Client(const PrivateBus& bus, const QString& connectionName)
        : name_(connectionName),
          connection_(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name_)) {}
    ~Client() { QDBusConnection::disconnectFromBus(name_); }

    bool Register(int number, const QString& name) { return Answered(Call("RegisterClient", {number, name})); }
    bool Log(int type, int group, const QString& text) { return Answered(Call("ToLog", {type, group, text})); }

private:
    QDBusMessage Call(const char* method, const QList<QVariant>& args) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kWork, QStringLiteral("/"), kWork, QString::fromLatin1(method));
        message.setArguments(args);
        return connection_.call(message, QDBus::Block, 10000);
    }
    static bool Answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

    QString name_;
    QDBusConnection connection_;
};

// Starts `program` with `args`, its output going to `outPath`; ends with the test.
pid_t Launch(const std::string& program, const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string HostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// ---- the local syslog socket ----

// A datagram socket of the local domain that stands where /dev/log would.
class SyslogSocket {
public:
    explicit SyslogSocket(std::string path) : path_(std::move(path)) { Open(); }
    ~SyslogSocket() { Close(); }

    void Open() {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        unlink(path_.c_str());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unlink(path_.c_str());
    }
    bool IsOpen() const { return fd_ >= 0; }

    // The next datagram; empty when none comes.
    std::string Next() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return std::string();
        char buffer[65536];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    std::string path_;
    int fd_ = -1;
};

// "<PRI>1 TIMESTAMP REST": the priority, the timestamp and what follows it.
struct Framed {
    int pri = -1;
    std::string timestamp;
    std::string rest;
};

Framed Split(const std::string& message) {
    static const std::regex head(R"(^<([0-9]{1,3})>1 (\S+) ([\s\S]*)$)");
    std::smatch m;
    Framed framed;
    if (std::regex_match(message, m, head)) framed = {std::stoi(m[1]), m[2], m[3]};
    return framed;
}

// An RFC 3339 timestamp with microseconds and the zone's offset, within a minute of now: the
// offset's sign and local time against UTC must agree.
::testing::AssertionResult IsTimestampOfNow(const std::string& text) {
    static const std::regex form(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\.[0-9]{6}(Z|([+-])([0-9]{2}):([0-9]{2}))$)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return ::testing::AssertionFailure() << "not RFC 3339: " << text;
    std::tm fields{};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);
    long offset = 0;
    if (m[7] != "Z") offset = (m[8] == "-" ? -1 : 1) * (std::stol(m[9]) * 3600 + std::stol(m[10]) * 60);
    const long utc = static_cast<long>(timegm(&fields)) - offset;
    const long now = static_cast<long>(std::time(nullptr));
    if (utc < now - 60 || utc > now + 60) return ::testing::AssertionFailure() << text << " is not now";
    return ::testing::AssertionSuccess();
}

class LocalSyslog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon could not be started";
        ASSERT_TRUE(socket_.IsOpen());
        // The socket comes from the configuration file, which the service reads as a user would.
        const std::string config = bus_.TempPath("logservice.conf");
        std::ofstream(config) << "# where the local syslog listens\n\nsyslog-socket = " << socketPath_ << "\n";
        service_ = bus_.Spawn(ZE_LOGSYSTEM_BIN, bus_.TempPath("service.out"), {"--config", config});
        ASSERT_GT(service_, 0);
        ASSERT_TRUE(WaitUntil([&] { return bus_.HasOwner(kWork.toStdString()); }));
    }

    // The message's fields after the timestamp, checking its priority and timestamp on the way.
    std::string NextFields(int pri) {
        const std::string message = socket_.Next();
        const Framed framed = Split(message);
        EXPECT_EQ(framed.pri, pri) << message;
        EXPECT_TRUE(IsTimestampOfNow(framed.timestamp)) << message;
        return framed.rest;
    }

    PrivateBus bus_;
    std::string socketPath_ = bus_.TempPath("log.sock");
    SyslogSocket socket_{socketPath_};
    pid_t service_ = -1;
    const std::string host_ = HostName();
};

TEST_F(LocalSyslog, EachCallIsOneRfc5424Message) {
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    EXPECT_EQ(NextFields(14), host_ + " Bench 7 RegisterClient [ze@32473 role=\"Work\"] registered with the Work role");

    // Facility user (1): PRI is 8 plus the severity. MSG is the text as UTF-8, without a BOM.
    struct Case {
        int type, group;
        QString text;
        int pri;
        std::string structured;
    };
    const Case cases[] = {
        {1, 3, QStringLiteral("boom"), 11, R"([ze@32473 group="Gen" type="ERROR"])"},
        {2, 4, QStringLiteral("slow"), 12, R"([ze@32473 group="DB" type="WARNING"])"},
        {3, 8, QString::fromUtf8("Инициализация управления роботом"), 14, R"([ze@32473 group="Sys" type="INFO"])"},
        {0, 0, QStringLiteral("run ms=32"), 14, R"([ze@32473 group="Non" type="NONE"])"},
        {7, 12, QStringLiteral("odd"), 14, R"([ze@32473 group="12" type="7"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(client.Log(c.type, c.group, c.text));
        EXPECT_EQ(NextFields(c.pri), host_ + " Bench 7 ToLog " + c.structured + " " + c.text.toStdString());
    }

    // A name that APP-NAME cannot hold is made to fit and goes along whole, escaped as
    // structured data wants it.
    ASSERT_TRUE(client.Register(-3, QString::fromUtf8("Робот \"A\"]")));
    EXPECT_EQ(NextFields(14), host_ +
                                  " ___________\"A\"] -3 RegisterClient [ze@32473 client=\"Робот \\\"A\\\"\\]\" "
                                  "role=\"Work\"] registered with the Work role");
    ASSERT_TRUE(client.Log(1, 9, QStringLiteral("x")));
    EXPECT_EQ(
        NextFields(11),
        host_ + " ___________\"A\"] -3 ToLog [ze@32473 client=\"Робот \\\"A\\\"\\]\" group=\"Usr\" type=\"ERROR\"] x");

    // A sender that never registered goes by its bus name, with no process id.
    Client stranger(bus_, QStringLiteral("ze_test_stranger"));
    ASSERT_TRUE(stranger.Log(3, 3, QStringLiteral("hi")));
    static const std::regex unregistered(R"(^\S+ :1\.[0-9]+ - ToLog \[ze@32473 group="Gen" type="INFO"\] hi$)");
    EXPECT_TRUE(std::regex_match(NextFields(14), unregistered));
}

TEST_F(LocalSyslog, MessagesWaitForARestartedReader) {
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(1, QStringLiteral("Bench")));
    ASSERT_NE(socket_.Next(), "");

    // The reader goes away (journald restarting): the calls are answered all the same, and what
    // they said arrives once it is back, in order.
    socket_.Close();
    ASSERT_TRUE(client.Log(3, 3, QStringLiteral("while away 1")));
    ASSERT_TRUE(client.Log(3, 3, QStringLiteral("while away 2")));
    socket_.Open();
    ASSERT_TRUE(socket_.IsOpen());
    EXPECT_EQ(Split(socket_.Next()).rest, host_ + " Bench 1 ToLog [ze@32473 group=\"Gen\" type=\"INFO\"] while away 1");
    EXPECT_EQ(Split(socket_.Next()).rest, host_ + " Bench 1 ToLog [ze@32473 group=\"Gen\" type=\"INFO\"] while away 2");
}

// ---- the command line ----

TEST(ServiceOptions, WhatCannotBeUnderstoodIsRefusedBeforeServing) {
    TempDir dir("ze_logservice_");
    std::ofstream(dir / "unknown.conf") << "forward = tcp://127.0.0.1:514\ncolour = blue\n";
    std::ofstream(dir / "broken.conf") << "forward tcp://127.0.0.1:514\n";
    const std::vector<std::vector<std::string>> refused = {
        {"--forward", "udp://127.0.0.1:514"},
        {"--forward", "tcp://collector"},
        {"--forward", "tcp://collector:70000"},
        {"--forward", "tcp://::1:514"},
        {"--queue", "0"},
        {"--syslog-socket"},
        {"--colour"},
        {"--config", dir / "missing.conf"},
        {"--config", dir / "unknown.conf"},
        {"--config", dir / "broken.conf"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, args, dir / "out")), 2);
    }
    EXPECT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {"--help"}, dir / "out")), 0);
}

// ---- forwarding to rsyslogd ----

bool Listens(const std::string& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
}

// An rsyslogd of the test's own: TCP input on the loopback, every message to a file as
// "facility|severity|app|procid|msgid|structured data|text". It loads nothing else, so it never
// touches /dev/log, the kernel log or the system's configuration.
class Collector {
public:
    ~Collector() { Stop(); }

    // On a free port the first time, on the same one after.
    bool Start() {
        std::ofstream(dir_ / "rsyslog.conf")
            << "global(workDirectory=\"" << dir_ / "."
            << "\")\n"
            << "module(load=\"imtcp\")\n"
            << "template(name=\"fields\" type=\"string\" string=\"%syslogfacility%|%syslogseverity%|%app-name%|"
               "%procid%|%msgid%|%structured-data%|%msg%\\n\")\n"
            << "ruleset(name=\"bench\") {\n"
            << "  action(type=\"omfile\" file=\"" << (dir_ / "received") << "\" template=\"fields\")\n"
            << "}\n"
            << "input(type=\"imtcp\" address=\"127.0.0.1\" ruleset=\"bench\" port=\"" << (port_.empty() ? "0" : port_)
            << "\" listenPortFileName=\"" << (dir_ / "port") << "\")\n";
        unlink((dir_ / "port").c_str());
        const std::string program = access("/usr/sbin/rsyslogd", X_OK) == 0 ? "/usr/sbin/rsyslogd" : "rsyslogd";
        pid_ = Launch(program, {"-n", "-C", "-f", dir_ / "rsyslog.conf", "-i", dir_ / "rsyslogd.pid"},
                      dir_ / "rsyslogd.out");
        if (pid_ <= 0) return false;
        // The port file is written once the listener is up, but only when the port was free to
        // choose; on a port given, the listener is up when it takes a connection.
        if (!port_.empty()) return WaitUntil([&] { return Listens(port_); });
        return WaitUntil([&] {
            std::string port;
            std::ifstream(dir_ / "port") >> port;
            if (port.empty() || port == "0") return false;
            port_ = port;
            return true;
        });
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const std::string& Port() const { return port_; }
    std::vector<std::string> Received() const { return PrivateBus::ReadLines(dir_ / "received"); }
    std::vector<std::string> WaitForLines(size_t count) const {
        WaitUntil([&] { return Received().size() >= count; }, std::chrono::seconds(30));
        return Received();
    }
    std::string Diagnostics() const { return testsupport::ReadFile(dir_ / "rsyslogd.out"); }

private:
    TempDir dir_{"ze_rsyslog_"};
    std::string port_;
    pid_t pid_ = -1;
};

std::string Line(int severity, const std::string& app, const std::string& procId, const std::string& group,
                 const std::string& type, const std::string& text) {
    return "1|" + std::to_string(severity) + "|" + app + "|" + procId + "|ToLog|[ze@32473 group=\"" + group +
           "\" type=\"" + type + "\"]|" + text;
}

class Forwarding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon could not be started";
        ASSERT_TRUE(collector_.Start()) << "rsyslogd (Debian package rsyslog) could not be started: "
                                        << collector_.Diagnostics();
    }

    void StartService(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--stdout", "--forward", "tcp://127.0.0.1:" + collector_.Port()};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_GT(bus_.Spawn(ZE_LOGSYSTEM_BIN, bus_.TempPath("service.out"), args), 0);
        ASSERT_TRUE(WaitUntil([&] { return bus_.HasOwner(kWork.toStdString()); }));
    }

    // Sends `count` messages "<prefix> <i>" of information, group general; true when every call was
    // answered.
    bool Say(Client& client, const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i)
            if (!client.Log(3, 3, QString::fromStdString(prefix + " " + std::to_string(i)))) return false;
        return true;
    }

    static std::string Said(const std::string& prefix, int i) {
        return Line(6, "Bench", "7", "Gen", "INFO", prefix + " " + std::to_string(i));
    }

    PrivateBus bus_;
    Collector collector_;
};

TEST_F(Forwarding, EveryMessageArrivesOnceInOrderWithItsSeverity) {
    StartService({});
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    const char* const types[] = {"NONE", "ERROR", "WARNING", "INFO"};
    const int severities[] = {6, 3, 4, 6};
    const char* const groups[] = {"Non", "Net", "Set", "Gen", "DB", "Key", "Equ", "Alg", "Sys", "Usr"};
    std::vector<std::string> expected = {
        "1|6|Bench|7|RegisterClient|[ze@32473 role=\"Work\"]|registered with the Work role"};
    for (int i = 0; i < 300; ++i) {
        const int type = i % 4, group = i % 10;
        ASSERT_TRUE(client.Log(type, group, QString::fromStdString("message " + std::to_string(i))));
        expected.push_back(
            Line(severities[type], "Bench", "7", groups[group], types[type], "message " + std::to_string(i)));
    }
    EXPECT_EQ(collector_.WaitForLines(expected.size()), expected);
}

TEST_F(Forwarding, ACollectorThatStopsNeitherHoldsCallsNorLosesMessagesUncounted) {
    // Room for five messages while the collector is away.
    StartService({"--queue", "5"});
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    std::vector<std::string> expected = {
        "1|6|Bench|7|RegisterClient|[ze@32473 role=\"Work\"]|registered with the Work role"};
    // While the collector is there, each message is taken before the next (a burst of more than
    // five could outrun the sender on a busy machine, and be dropped as it should).
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(client.Log(3, 3, QString::fromStdString("before " + std::to_string(i))));
        expected.push_back(Said("before", i));
        ASSERT_EQ(collector_.WaitForLines(expected.size()), expected);
    }

    // Every call is answered while nothing takes the messages: the first five wait, the other
    // seven are dropped and counted.
    collector_.Stop();
    EXPECT_TRUE(Say(client, "away", 12));

    // Back on the same port: what waited arrives, then one message with the count.
    ASSERT_TRUE(collector_.Start()) << collector_.Diagnostics();
    for (int i = 0; i < 5; ++i) expected.push_back(Said("away", i));
    expected.push_back("1|4|ulm-logsystem|" + std::to_string(bus_.OwnerPid(kWork.toStdString())) +
                       "|dropped|[ze@32473 dropped=\"7\"]|7 messages for tcp://127.0.0.1:" + collector_.Port() +
                       " were dropped while it could not take them");
    EXPECT_EQ(collector_.WaitForLines(expected.size()), expected);

    ASSERT_TRUE(Say(client, "after", 3));
    for (int i = 0; i < 3; ++i) expected.push_back(Said("after", i));
    EXPECT_EQ(collector_.WaitForLines(expected.size()), expected);
}

}  // namespace
