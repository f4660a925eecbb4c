// ulm-logsystem as the system's log component: what its clients say reaches a datagram socket of
// the test's own, and a real rsyslogd reading it as a stock one reads /dev/log, in the form
// syslog(3) writes; and a real rsyslogd over TCP as RFC 5424 messages, also across the collector's
// restart, and over RELP, plain and inside TLS, also across its death in the middle of a burst. The service runs by hand on a private bus; the test talks to it as a client would.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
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

    // The next datagram, whole (the largest a socket sends by default is about 208 KiB); empty
    // when none comes.
    std::string Next() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return std::string();
        std::string buffer(1 << 20, '\0');
        ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// "<PRI>1 TIMESTAMP REST" (RFC 5424) or "<PRI>Mmm dd hh:mm:ss REST" (syslog(3)): the priority,
// the timestamp and what follows it.
struct Framed {
    int pri = -1;
    std::string timestamp;
    std::string rest;
};

Framed Split(const std::string& message) {
    static const std::regex rfc5424(R"(^<([0-9]{1,3})>1 (\S+) )");
    static const std::regex local(R"(^<([0-9]{1,3})>([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}) )");
    // The head only: std::regex recurses per character, and a long message would overflow the stack.
    const std::string head = message.substr(0, 80);
    std::smatch m;
    Framed framed;
    if (std::regex_search(head, m, rfc5424) || std::regex_search(head, m, local))
        framed = {std::stoi(m[1]), m[2], message.substr(static_cast<size_t>(m.length(0)))};
    return framed;
}

// "Mmm dd hh:mm:ss" in local time with English month names, within a minute of now (in this year
// or, just after New Year, the last).
::testing::AssertionResult IsLocalTimestampOfNow(const std::string& text) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::tm fields{};
    std::istringstream in(text.size() > 3 ? text.substr(3) : std::string());
    char colon1 = 0, colon2 = 0;
    in >> fields.tm_mday >> fields.tm_hour >> colon1 >> fields.tm_min >> colon2 >> fields.tm_sec;
    const size_t month = months.find(text.substr(0, 3));
    if (text.size() != 15 || month == std::string::npos || month % 3 || !in || colon1 != ':' || colon2 != ':')
        return ::testing::AssertionFailure() << "not Mmm dd hh:mm:ss: " << text;
    fields.tm_mon = static_cast<int>(month / 3);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    for (int year : {today.tm_year, today.tm_year - 1}) {
        std::tm when = fields;
        when.tm_year = year;
        when.tm_isdst = -1;
        const long at = static_cast<long>(std::mktime(&when));
        if (at >= now - 60 && at <= now + 60) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << text << " is not now";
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

    // The record's fields after the timestamp, checking its priority and timestamp on the way.
    std::string NextFields(int pri) {
        const std::string message = socket_.Next();
        const Framed framed = Split(message);
        EXPECT_EQ(framed.pri, pri) << message;
        EXPECT_TRUE(IsLocalTimestampOfNow(framed.timestamp)) << message;
        return framed.rest;
    }

    PrivateBus bus_;
    std::string socketPath_ = bus_.TempPath("log.sock");
    SyslogSocket socket_{socketPath_};
    pid_t service_ = -1;
    // The clients below are connections of this process: the bus says it is theirs.
    const std::string pid_ = std::to_string(getpid());
};

TEST_F(LocalSyslog, EachCallIsOneRecordAsSyslog3WritesIt) {
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    EXPECT_EQ(NextFields(14), "Bench[" + pid_ + "]: registered with the Work role");

    // Facility user (1): PRI is 8 plus the severity. The message is the text as UTF-8.
    struct Case {
        int type, group;
        QString text;
        int pri;
    };
    const Case cases[] = {
        {1, 3, QStringLiteral("boom"), 11},
        {2, 4, QStringLiteral("slow"), 12},
        {3, 8, QString::fromUtf8("Инициализация управления роботом"), 14},
        {0, 0, QStringLiteral("run ms=32"), 14},
        {7, 12, QStringLiteral("odd"), 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(client.Log(c.type, c.group, c.text));
        EXPECT_EQ(NextFields(c.pri), "Bench[" + pid_ + "]: " + c.text.toStdString());
    }

    // A name that a tag cannot hold is made to fit: no blanks, nothing but printable ASCII, and
    // none of the characters that end a program name.
    ASSERT_TRUE(client.Register(-3, QString::fromUtf8("Робот \"A\"]/x:y")));
    EXPECT_EQ(NextFields(14), "___________\"A\"__x_y[" + pid_ + "]: registered with the Work role");

    // A sender that never registered goes by its bus name.
    Client stranger(bus_, QStringLiteral("ze_test_stranger"));
    ASSERT_TRUE(stranger.Log(3, 3, QStringLiteral("hi")));
    static const std::regex unregistered(R"(^_1\.[0-9]+\[([0-9]+)\]: hi$)");
    std::smatch m;
    const std::string fields = NextFields(14);
    ASSERT_TRUE(std::regex_match(fields, m, unregistered)) << fields;
    EXPECT_EQ(m[1], pid_);
}

// More than a datagram can carry goes out cut at a character's start with a marker, and a notice
// follows that says so, apart from the losses of a full queue.
TEST_F(LocalSyslog, AMessageTooLargeForADatagramIsCutAndSaidSo) {
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    ASSERT_NE(socket_.Next(), "");

    std::string text;  // "ж" is 2 bytes in UTF-8: 300000 bytes in all
    for (int i = 0; i < 150000; ++i) text += "ж";
    ASSERT_TRUE(client.Log(3, 3, QString::fromStdString(text)));
    // What arrived: the head of the text, whole characters only, and how many bytes are gone.
    const std::string cut = NextFields(14);
    const std::string head = "Bench[" + pid_ + "]: ";
    ASSERT_EQ(cut.compare(0, head.size(), head), 0) << cut.substr(0, 80);
    const size_t marker = cut.rfind(" [");
    ASSERT_NE(marker, std::string::npos);
    std::smatch m;
    const std::string tail = cut.substr(marker);
    ASSERT_TRUE(std::regex_match(tail, m, std::regex(R"( \[([0-9]+) bytes cut\])"))) << tail;
    const size_t kept = marker - head.size();
    EXPECT_GT(kept, 100000u);
    EXPECT_EQ(kept % 2, 0u);
    EXPECT_EQ(cut.compare(head.size(), kept, text, 0, kept), 0);
    EXPECT_EQ(kept + std::stoul(m[1]), text.size());

    EXPECT_EQ(NextFields(12), "ulm-logsystem[" + std::to_string(bus_.OwnerPid(kWork.toStdString())) +
                                  "]: 1 message for unix:" + socketPath_ + " was too large and went out cut short");
    ASSERT_TRUE(client.Log(3, 3, QStringLiteral("small")));
    EXPECT_EQ(NextFields(14), "Bench[" + pid_ + "]: small");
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
    EXPECT_EQ(Split(socket_.Next()).rest, "Bench[" + pid_ + "]: while away 1");
    EXPECT_EQ(Split(socket_.Next()).rest, "Bench[" + pid_ + "]: while away 2");
}

// An rsyslogd of the test's own that reads a socket of the test's as Debian's stock configuration
// reads /dev/log: imuxsock's system socket with its defaults. What a filter on the program name
// "Bench" picks goes to a file as "programname|procid|facility|severity|msg".
class StockSyslog {
public:
    ~StockSyslog() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    bool Start() {
        std::ofstream(dir_ / "rsyslog.conf")
            << "global(workDirectory=\"" << dir_ / "." << "\")\n"
            << "module(load=\"imuxsock\" SysSock.Name=\"" << Socket() << "\")\n"
            << "template(name=\"fields\" type=\"string\" "
               "string=\"%programname%|%procid%|%syslogfacility%|%syslogseverity%|%msg%\\n\")\n"
            << "if $programname == \"Bench\" then action(type=\"omfile\" file=\"" << dir_ / "bench"
            << "\" template=\"fields\")\n";
        const std::string program = access("/usr/sbin/rsyslogd", X_OK) == 0 ? "/usr/sbin/rsyslogd" : "rsyslogd";
        pid_ = Launch(program, {"-n", "-C", "-f", dir_ / "rsyslog.conf", "-i", dir_ / "rsyslogd.pid"},
                      dir_ / "rsyslogd.out");
        return pid_ > 0 && WaitUntil([&] { return access(Socket().c_str(), F_OK) == 0; });
    }

    std::string Socket() const { return dir_ / "log.sock"; }
    std::vector<std::string> WaitForLines(size_t count) const {
        WaitUntil([&] { return PrivateBus::ReadLines(dir_ / "bench").size() >= count; });
        return PrivateBus::ReadLines(dir_ / "bench");
    }
    std::string Diagnostics() const { return testsupport::ReadFile(dir_ / "rsyslogd.out"); }

private:
    TempDir dir_{"ze_rsyslog_"};
    pid_t pid_ = -1;
};

TEST(StockSyslog, ReadsTheClientAsProgramAndItsProcessIdAndTheTextAsMessage) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon could not be started";
    StockSyslog syslog;
    ASSERT_TRUE(syslog.Start()) << "rsyslogd (Debian package rsyslog) could not be started: " << syslog.Diagnostics();
    ASSERT_GT(bus.Spawn(ZE_LOGSYSTEM_BIN, bus.TempPath("service.out"), {"--syslog-socket", syslog.Socket()}), 0);
    ASSERT_TRUE(WaitUntil([&] { return bus.HasOwner(kWork.toStdString()); }));

    Client client(bus, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    ASSERT_TRUE(client.Log(1, 3, QStringLiteral("boom")));
    ASSERT_TRUE(client.Log(3, 8, QString::fromUtf8("Инициализация управления роботом")));
    // rsyslog keeps the blank after the tag's colon in the message, as it does for syslog(3).
    const std::string pid = std::to_string(getpid());
    const std::vector<std::string> expected = {
        "Bench|" + pid + "|1|6| registered with the Work role",
        "Bench|" + pid + "|1|3| boom",
        "Bench|" + pid + "|1|6| Инициализация управления роботом",
    };
    EXPECT_EQ(syslog.WaitForLines(expected.size()), expected) << syslog.Diagnostics();
}

// ---- RFC 5424 to a collector ----

// A TCP collector of the test's own on the loopback: one connection, messages framed by octet
// counting.
class FrameReader {
public:
    FrameReader() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listen_, 1) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = std::to_string(ntohs(address.sin_port));
    }
    ~FrameReader() {
        if (conn_ >= 0) close(conn_);
        if (listen_ >= 0) close(listen_);
    }
    const std::string& Port() const { return port_; }

    // The next message; empty when none comes.
    std::string Next() {
        if (conn_ < 0) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return std::string();
            conn_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        std::string length;
        char c = 0;
        while (Read(&c, 1) && c != ' ') length += c;
        if (length.empty()) return std::string();
        std::string message(std::stoul(length), '\0');
        return Read(message.data(), message.size()) ? message : std::string();
    }

private:
    bool Read(char* into, size_t size) {
        while (size > 0) {
            pollfd p{conn_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return false;
            const ssize_t n = recv(conn_, into, size, 0);
            if (n <= 0) return false;
            into += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int listen_ = -1;
    int conn_ = -1;
    std::string port_;
};

TEST(Collector, EachCallIsOneRfc5424Message) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon could not be started";
    FrameReader collector;
    ASSERT_FALSE(collector.Port().empty());
    ASSERT_GT(bus.Spawn(ZE_LOGSYSTEM_BIN, bus.TempPath("service.out"),
                        {"--stdout", "--forward", "tcp://127.0.0.1:" + collector.Port()}),
              0);
    ASSERT_TRUE(WaitUntil([&] { return bus.HasOwner(kWork.toStdString()); }));
    const std::string host = HostName();
    const std::string pid = std::to_string(getpid());
    // The fields after the timestamp, checking its priority and timestamp on the way.
    auto nextFields = [&](int pri) {
        const std::string message = collector.Next();
        const Framed framed = Split(message);
        EXPECT_EQ(framed.pri, pri) << message;
        EXPECT_TRUE(IsTimestampOfNow(framed.timestamp)) << message;
        return framed.rest;
    };

    Client client(bus, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    EXPECT_EQ(nextFields(14), host + " Bench " + pid +
                                  " RegisterClient [ze@32473 number=\"7\" role=\"Work\"] registered with the Work role");

    // Facility user (1): PRI is 8 plus the severity. MSG is the text as UTF-8, without a BOM.
    struct Case {
        int type, group;
        QString text;
        int pri;
        std::string structured;
    };
    const Case cases[] = {
        {1, 3, QStringLiteral("boom"), 11, R"([ze@32473 number="7" group="Gen" type="ERROR"])"},
        {2, 4, QStringLiteral("slow"), 12, R"([ze@32473 number="7" group="DB" type="WARNING"])"},
        {3, 8, QString::fromUtf8("Инициализация управления роботом"), 14,
         R"([ze@32473 number="7" group="Sys" type="INFO"])"},
        {0, 0, QStringLiteral("run ms=32"), 14, R"([ze@32473 number="7" group="Non" type="NONE"])"},
        {7, 12, QStringLiteral("odd"), 14, R"([ze@32473 number="7" group="12" type="7"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(client.Log(c.type, c.group, c.text));
        EXPECT_EQ(nextFields(c.pri), host + " Bench " + pid + " ToLog " + c.structured + " " + c.text.toStdString());
    }

    // A name that APP-NAME cannot hold is made to fit and goes along whole, escaped as
    // structured data wants it.
    ASSERT_TRUE(client.Register(-3, QString::fromUtf8("Робот \"A\"]")));
    EXPECT_EQ(nextFields(14), host + " ___________\"A\"] " + pid +
                                  " RegisterClient [ze@32473 client=\"Робот \\\"A\\\"\\]\" number=\"-3\" "
                                  "role=\"Work\"] registered with the Work role");
    ASSERT_TRUE(client.Log(1, 9, QStringLiteral("x")));
    EXPECT_EQ(nextFields(11), host + " ___________\"A\"] " + pid +
                                  " ToLog [ze@32473 client=\"Робот \\\"A\\\"\\]\" number=\"-3\" group=\"Usr\" "
                                  "type=\"ERROR\"] x");

    // A sender that never registered goes by its bus name, with no number.
    Client stranger(bus, QStringLiteral("ze_test_stranger"));
    ASSERT_TRUE(stranger.Log(3, 3, QStringLiteral("hi")));
    static const std::regex unregistered(R"(^\S+ :1\.[0-9]+ ([0-9]+) ToLog \[ze@32473 group="Gen" type="INFO"\] hi$)");
    std::smatch m;
    const std::string fields = nextFields(14);
    ASSERT_TRUE(std::regex_match(fields, m, unregistered)) << fields;
    EXPECT_EQ(m[1], pid);
}

// ---- the command line ----

TEST(ServiceOptions, WhatCannotBeUnderstoodIsRefusedBeforeServing) {
    TempDir dir("ze_logservice_");
    std::ofstream(dir / "unknown.conf") << "forward = tcp://127.0.0.1:514\ncolour = blue\n";
    std::ofstream(dir / "broken.conf") << "forward tcp://127.0.0.1:514\n";
    std::ofstream(dir / "ca.pem") << "not read before a connection\n";
    std::ofstream(dir / "tls.conf") << "forward = relp+tls://127.0.0.1:2514\ntls-name = collector.test\n";
    // Each refusal is one line with its reason and the way to the help, not the whole usage.
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case refused[] = {
        {{"--forward", "udp://127.0.0.1:514"}, "not a forward address"},
        {{"--forward", "tcp://collector"}, "not a forward address"},
        {{"--forward", "tcp://collector:70000"}, "not a forward address"},
        {{"--forward", "tcp://::1:514"}, "not a forward address"},
        {{"--forward", "tcp://user@collector:514"}, "takes no user name"},
        {{"--forward", "tcp://user@[::1]:514"}, "takes no user name"},
        {{"--forward", "tcp://collector:514/logs"}, "takes no path"},
        {{"--forward", "tcp://collector/logs:514"}, "takes no path"},
        {{"--forward", "tcp://collector:514?x=1"}, "takes no path"},
        // TLS with nothing to check the collector against, or TLS settings that would go unused.
        {{"--forward", "relp+tls://127.0.0.1:2514"}, "needs the CA file"},
        {{"--config", dir / "tls.conf"}, "needs the CA file"},
        {{"--forward", "relp+tls://127.0.0.1:2514", "--tls-ca", dir / "missing.pem"}, "cannot read"},
        {{"--forward", "relp+tls://127.0.0.1:2514", "--tls-ca", dir / "ca.pem", "--tls-cert", dir / "ca.pem"},
         "--tls-cert and --tls-key go together"},
        {{"--forward", "relp://127.0.0.1:2514", "--tls-ca", dir / "ca.pem"}, "are for --forward relp+tls://"},
        {{"--queue", "0"}, "not a queue length"},
        {{"--queue-bytes", "1000"}, "not a queue size"},
        {{"--queue-bytes", "4T"}, "not a queue size"},
        {{"--syslog-socket"}, "--syslog-socket needs a value"},
        {{"--colour"}, "unknown option --colour"},
        {{"--config", dir / "missing.conf"}, "cannot read the configuration file"},
        {{"--config", dir.path()}, "is a folder"},
        {{"--config", dir / "unknown.conf"}, "unknown setting: colour"},
        {{"--config", dir / "broken.conf"}, "not a key=value line"},
    };
    int number = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const std::string out = dir / ("out" + std::to_string(++number));
        EXPECT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, c.args, out)), 2);
        const std::vector<std::string> said = PrivateBus::ReadLines(out);
        ASSERT_EQ(said.size(), 1u) << testsupport::ReadFile(out);
        EXPECT_EQ(said[0].rfind("ulm-logsystem: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("try --help"), std::string::npos) << said[0];
    }
    EXPECT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {"--help"}, dir / "out")), 0);
}

TEST(ServiceOptions, HelpAndVersionAnswerAsCommandLineToolsDo) {
    TempDir dir("ze_logservice_");
    ASSERT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {"--help"}, dir / "help")), 0);
    const std::string help = testsupport::ReadFile(dir / "help");
    EXPECT_EQ(help.rfind("usage: ulm-logsystem ", 0), 0u) << help;

    ASSERT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {"-h"}, dir / "h")), 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "h"), help);
    ASSERT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {"--version"}, dir / "version")), 0);
    EXPECT_TRUE(std::regex_match(testsupport::ReadFile(dir / "version"),
                                 std::regex(R"(ulm-logsystem \(ZE_Dadadi\) [0-9][0-9.]*\n)")))
        << testsupport::ReadFile(dir / "version");

    // Text that was asked for and could not be written is a failure, not a silent success.
    for (const char* asked : {"--help", "--version"}) {
        SCOPED_TRACE(asked);
        EXPECT_NE(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {asked}, "/dev/full")), 0);
    }
}

// The options in the order a text names them: "--name" and "-h" wherever they stand, with roff's
// "\-" read as "-", each once.
std::vector<std::string> OptionsNamed(std::string text) {
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
    static const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z][a-z-]*[a-z]|-h)(?![A-Za-z0-9-]))");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// The manual page, the help and README's lines on the service name the same options in the same
// order.
TEST(ServiceOptions, ManualHelpAndReadmeAgree) {
    const char* source = std::getenv("ZE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    TempDir dir("ze_logservice_");
    ASSERT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, {"--help"}, dir / "help")), 0);
    const std::string help = testsupport::ReadFile(dir / "help");
    // The options' own lines, after the synopsis.
    const std::vector<std::string> helped = OptionsNamed(help.substr(help.find("\n  -")));

    const std::string manual = testsupport::ReadFile(std::string(source) + "/packaging/ulm-logsystem.1");
    const size_t options = manual.find(".SH OPTIONS");
    ASSERT_NE(options, std::string::npos);
    // Each option's heading: the line after a .TP.
    std::string headings;
    std::istringstream lines(manual.substr(options, manual.find(".SH", options + 1) - options));
    for (std::string line, last; std::getline(lines, line); last = line)
        if (last == ".TP") headings += line + "\n";
    EXPECT_EQ(OptionsNamed(headings), helped);

    const std::string readme = testsupport::ReadFile(std::string(source) + "/README.md");
    const size_t service = readme.find("- **The log service.**");
    ASSERT_NE(service, std::string::npos);
    EXPECT_EQ(OptionsNamed(readme.substr(service, readme.find("\n\n", service) - service)), helped);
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

// A port nothing listens on now.
std::string FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return std::to_string(ntohs(address.sin_port));
}

// How a collector listens: TCP (imtcp), or RELP (imrelp), inside TLS when it has a certificate;
// then it takes only senders with a certificate of the CA in `ca`.
struct Listener {
    bool relp = false;
    std::string cert;  // PEM files; empty: no TLS
    std::string key;
    std::string ca;
};

// An rsyslogd of the test's own: TCP or RELP input on the loopback, every message to a file as
// "facility|severity|app|procid|msgid|structured data|text". It loads nothing else, so it never
// touches /dev/log, the kernel log or the system's configuration. A RELP collector hands each
// message to the file before it acknowledges it (no queue between them), so what it acknowledged
// outlives a SIGKILL.
class Collector {
public:
    explicit Collector(Listener listener = {}) : listener_(std::move(listener)) {}
    ~Collector() { Stop(); }

    // On a free port the first time, on the same one after.
    bool Start() {
        if (listener_.relp) return StartRelp();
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
        if (!LaunchDaemon()) return false;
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

    void Stop() { End(SIGTERM); }
    // As a crash or a power cut: no goodbye on its connections.
    void Kill() { End(SIGKILL); }

    const std::string& Port() const { return port_; }
    std::vector<std::string> Received() const { return PrivateBus::ReadLines(dir_ / "received"); }
    std::vector<std::string> WaitForLines(size_t count) const {
        WaitUntil([&] { return Received().size() >= count; }, std::chrono::seconds(30));
        return Received();
    }
    std::string Diagnostics() const { return testsupport::ReadFile(dir_ / "rsyslogd.out"); }

private:
    bool LaunchDaemon() {
        const std::string program = access("/usr/sbin/rsyslogd", X_OK) == 0 ? "/usr/sbin/rsyslogd" : "rsyslogd";
        pid_ = Launch(program, {"-n", "-C", "-f", dir_ / "rsyslog.conf", "-i", dir_ / "rsyslogd.pid"},
                      dir_ / "rsyslogd.out");
        return pid_ > 0;
    }

    // imrelp cannot say which port it chose, so the collector takes one that is free now.
    bool StartRelp() {
        if (port_.empty()) port_ = FreePort();
        std::ofstream config(dir_ / "rsyslog.conf");
        config << "global(workDirectory=\"" << dir_ / "." << "\")\n"
               << "main_queue(queue.type=\"Direct\")\n"
               << "module(load=\"imrelp\")\n"
               << "template(name=\"fields\" type=\"string\" string=\"%syslogfacility%|%syslogseverity%|%app-name%|"
                  "%procid%|%msgid%|%structured-data%|%msg%\\n\")\n"
               << "ruleset(name=\"bench\") {\n"
               << "  action(type=\"omfile\" file=\"" << (dir_ / "received") << "\" template=\"fields\")\n"
               << "}\n"
               << "input(type=\"imrelp\" address=\"127.0.0.1\" port=\"" << port_ << "\" ruleset=\"bench\"";
        if (!listener_.cert.empty())
            config << " tls=\"on\" tls.myCert=\"" << listener_.cert << "\" tls.myPrivKey=\"" << listener_.key
                   << "\" tls.caCert=\"" << listener_.ca << "\" tls.authMode=\"certvalid\"";
        config << ")\n";
        config.close();
        if (!LaunchDaemon()) return false;
        return WaitUntil([&] { return Listens(port_); });
    }

    void End(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const Listener listener_;
    TempDir dir_{"ze_rsyslog_"};
    std::string port_;
    pid_t pid_ = -1;
};

// The clients are connections of this process: the bus gives its process id as theirs.
std::string Line(int severity, const std::string& app, const std::string& number, const std::string& group,
                 const std::string& type, const std::string& text) {
    return "1|" + std::to_string(severity) + "|" + app + "|" + std::to_string(getpid()) + "|ToLog|[ze@32473 number=\"" +
           number + "\" group=\"" + group + "\" type=\"" + type + "\"]|" + text;
}

std::string Registered(const std::string& app, const std::string& number) {
    return "1|6|" + app + "|" + std::to_string(getpid()) + "|RegisterClient|[ze@32473 number=\"" + number +
           "\" role=\"Work\"]|registered with the Work role";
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
        Registered("Bench", "7")};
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
        Registered("Bench", "7")};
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

// A collector that is away holds no more than --queue-bytes for it, whatever the count allows:
// what does not fit is dropped, counted and said once it is back.
TEST_F(Forwarding, TheQueueIsBoundedInBytesAsWell) {
    // Three messages of some 2100 bytes fit in 8 KiB, a fourth does not.
    StartService({"--queue-bytes", "8K"});
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    std::vector<std::string> expected = {Registered("Bench", "7")};
    ASSERT_EQ(collector_.WaitForLines(expected.size()), expected);

    collector_.Stop();
    const std::string filler(2000, 'x');
    EXPECT_TRUE(Say(client, filler, 10));

    ASSERT_TRUE(collector_.Start()) << collector_.Diagnostics();
    for (int i = 0; i < 3; ++i) expected.push_back(Said(filler, i));
    expected.push_back("1|4|ulm-logsystem|" + std::to_string(bus_.OwnerPid(kWork.toStdString())) +
                       "|dropped|[ze@32473 dropped=\"7\"]|7 messages for tcp://127.0.0.1:" + collector_.Port() +
                       " were dropped while it could not take them");
    EXPECT_EQ(collector_.WaitForLines(expected.size()), expected);
}

// A message larger than the whole queue may hold keeps its head, marked, and the collector is told
// it was cut, not that something was dropped.
TEST_F(Forwarding, AMessageLargerThanTheQueueGoesOutCut) {
    StartService({"--queue-bytes", "1K"});
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    // The cut message fills the whole queue: it must find the queue empty, not still holding the
    // registration, or it is dropped as any message that does not fit.
    ASSERT_EQ(collector_.WaitForLines(1).size(), 1u);
    ASSERT_TRUE(client.Log(3, 3, QString::fromStdString(std::string(3000, 'y'))));
    const std::vector<std::string> received = collector_.WaitForLines(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], Registered("Bench", "7"));
    static const std::regex cut(R"(^(.*\]\|)(y+) \[([0-9]+) bytes cut\]$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(received[1], m, cut)) << received[1];
    EXPECT_EQ(m[1].str() + "y", Line(6, "Bench", "7", "Gen", "INFO", "y"));
    EXPECT_LT(m[2].length(), 1024);
    // The marker counts the bytes that are gone.
    EXPECT_EQ(static_cast<size_t>(m[2].length()) + std::stoul(m[3]), 3000u);
    EXPECT_EQ(received[2], "1|4|ulm-logsystem|" + std::to_string(bus_.OwnerPid(kWork.toStdString())) +
                               "|cut|[ze@32473 cut=\"1\"]|1 message for tcp://127.0.0.1:" + collector_.Port() +
                               " was too large and went out cut short");
}

// ---- forwarding over RELP, plain and inside TLS ----

// A CA of the test's own and the collector certificates it signs, made with certtool (Debian
// gnutls-bin) in a temporary folder.
class TestCa {
public:
    explicit TestCa(const std::string& name) {
        std::ofstream(dir_ / "ca.tmpl") << "cn = \"" << name << "\"\nca\ncert_signing_key\nexpiration_days = 2\n";
        ok_ = CertTool({"--generate-privkey", "--key-type=ecdsa", "--outfile", dir_ / "ca.key"}) &&
              CertTool({"--generate-self-signed", "--load-privkey", dir_ / "ca.key", "--template", dir_ / "ca.tmpl",
                        "--outfile", CaFile()});
    }
    bool Ok() const { return ok_; }
    std::string CaFile() const { return dir_ / "ca.pem"; }
    std::string Diagnostics() const { return testsupport::ReadFile(dir_ / "certtool.out"); }

    // A certificate for `host` signed by this CA, good for both ends of a connection; its files
    // are `host`.pem and `host`.key.
    bool Issue(const std::string& host, Listener& listener) {
        listener.key = dir_ / (host + ".key");
        listener.cert = dir_ / (host + ".pem");
        const std::string tmpl = dir_ / (host + ".tmpl");
        std::ofstream(tmpl) << "cn = \"" << host << "\"\ndns_name = \"" << host
                            << "\"\ntls_www_server\ntls_www_client\nsigning_key\nencryption_key\nexpiration_days = 2\n";
        return CertTool({"--generate-privkey", "--key-type=ecdsa", "--outfile", listener.key}) &&
               CertTool({"--generate-certificate", "--load-privkey", listener.key, "--load-ca-certificate", CaFile(),
                         "--load-ca-privkey", dir_ / "ca.key", "--template", tmpl, "--outfile", listener.cert});
    }

private:
    bool CertTool(const std::vector<std::string>& args) {
        return ExitCode(Launch("certtool", args, dir_ / "certtool.out")) == 0;
    }

    TempDir dir_{"ze_ca_"};
    bool ok_ = false;
};

// TLS files that GnuTLS would not take are refused at start, as any bad value is, rather than
// when the first message waits: each of the CA file, the certificate and the key must be a regular
// file, the CA file must hold a certificate, and the certificate and key must be a pair.
TEST(ServiceOptions, TlsFilesThatCannotWorkAreRefusedAtStart) {
    TestCa lab("Lab CA");
    ASSERT_TRUE(lab.Ok()) << "certtool (Debian package gnutls-bin) failed: " << lab.Diagnostics();
    Listener ours, other;
    ASSERT_TRUE(lab.Issue("service.test", ours) && lab.Issue("other.test", other)) << lab.Diagnostics();
    TempDir dir("ze_logservice_");
    std::ofstream(dir / "text.pem") << "no certificate in here\n";
    std::ofstream(dir / "empty.pem");
    const std::string folder = dir.path();
    struct Case {
        const char* what;
        std::string ca, cert, key;
        std::string reason;
    };
    const std::string ca = lab.CaFile();
    const Case refused[] = {
        {"a CA that is a folder", folder, "", "", "is a folder"},
        {"a CA that is a device", "/dev/null", "", "", "is not a regular file"},
        {"a CA file of text", dir / "text.pem", "", "", "holds no PEM certificate"},
        {"an empty CA file", dir / "empty.pem", "", "", "holds no PEM certificate"},
        {"a key as CA file", ours.key, "", "", "holds no PEM certificate"},
        {"a certificate that is a folder", ca, folder, ours.key, "is a folder"},
        {"a key that is a folder", ca, ours.cert, folder, "is a folder"},
        {"a certificate file of text", ca, dir / "text.pem", ours.key, "cannot be used"},
        {"the key of another certificate", ca, ours.cert, other.key, "cannot be used"},
        {"certificate and key swapped", ca, ours.key, ours.cert, "cannot be used"},
    };
    int number = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--stdout", "--forward", "relp+tls://127.0.0.1:2514", "--tls-ca", c.ca};
        if (!c.cert.empty()) args.insert(args.end(), {"--tls-cert", c.cert, "--tls-key", c.key});
        const std::string out = dir / ("out" + std::to_string(++number));
        EXPECT_EQ(ExitCode(Launch(ZE_LOGSYSTEM_BIN, args, out)), 2);
        const std::vector<std::string> said = PrivateBus::ReadLines(out);
        ASSERT_EQ(said.size(), 1u) << testsupport::ReadFile(out);
        EXPECT_EQ(said[0].rfind("ulm-logsystem: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
        EXPECT_TRUE(said[0].size() >= 12 && said[0].compare(said[0].size() - 12, 12, "(try --help)") == 0) << said[0];
    }

    // The same files, right, are taken: the service serves.
    PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon could not be started";
    ASSERT_GT(bus.Spawn(ZE_LOGSYSTEM_BIN, bus.TempPath("service.out"),
                        {"--stdout", "--forward", "relp+tls://127.0.0.1:2514", "--tls-ca", ca, "--tls-cert", ours.cert,
                         "--tls-key", ours.key}),
              0);
    EXPECT_TRUE(WaitUntil([&] { return bus.HasOwner(kWork.toStdString()); }))
        << testsupport::ReadFile(bus.TempPath("service.out") + ".err");
}

// The lines in order of first arrival, each once.
std::vector<std::string> FirstArrivals(const std::vector<std::string>& lines) {
    std::vector<std::string> firsts;
    std::set<std::string> seen;
    for (const std::string& line : lines)
        if (seen.insert(line).second) firsts.push_back(line);
    return firsts;
}

// The parameter: inside TLS. The collector's certificate names collector.test, which the service
// is told to expect, while it connects to 127.0.0.1.
class RelpForwarding : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon could not be started";
        Listener listener{true, "", "", ca_.CaFile()};
        Listener service;  // the service's own certificate, which the collector asks for
        if (GetParam()) {
            ASSERT_TRUE(ca_.Ok()) << "certtool (Debian package gnutls-bin) failed: " << ca_.Diagnostics();
            ASSERT_TRUE(ca_.Issue("collector.test", listener)) << ca_.Diagnostics();
            ASSERT_TRUE(ca_.Issue("service.test", service)) << ca_.Diagnostics();
        }
        collector_ = std::make_unique<Collector>(listener);
        ASSERT_TRUE(collector_->Start()) << "rsyslogd with imrelp (Debian packages rsyslog, rsyslog-relp) could "
                                            "not be started: "
                                         << collector_->Diagnostics();
        std::vector<std::string> args = {"--stdout", "--forward",
                                         (GetParam() ? "relp+tls://127.0.0.1:" : "relp://127.0.0.1:") + collector_->Port()};
        if (GetParam())
            args.insert(args.end(), {"--tls-ca", ca_.CaFile(), "--tls-name", "collector.test", "--tls-cert",
                                     service.cert, "--tls-key", service.key});
        ASSERT_GT(bus_.Spawn(ZE_LOGSYSTEM_BIN, bus_.TempPath("service.out"), args), 0);
        ASSERT_TRUE(WaitUntil([&] { return bus_.HasOwner(kWork.toStdString()); }));
    }

    std::string ServiceErrors() const { return testsupport::ReadFile(bus_.TempPath("service.out") + ".err"); }

    // The most messages the service said may have arrived twice.
    size_t CountedRepeats() const {
        static const std::regex counted(R"(\(([0-9]+) so far\))");
        size_t most = 0;
        const std::string errors = ServiceErrors();
        for (auto m = std::sregex_iterator(errors.begin(), errors.end(), counted); m != std::sregex_iterator(); ++m)
            most = std::max<size_t>(most, std::stoul((*m)[1]));
        return most;
    }

    PrivateBus bus_;
    TestCa ca_{"Lab CA"};
    std::unique_ptr<Collector> collector_;
};

// The collector dies without a word in the middle of a burst and comes back on the same port while
// the burst goes on: every message arrives, in order. One arrives twice only when it was on its
// way as the collector died (RELP sends again what was not acknowledged), and the service counts
// at most how many could have.
TEST_P(RelpForwarding, ACollectorKilledMidBurstLosesNothing) {
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    std::vector<std::string> expected = {
        Registered("Bench", "7")};
    for (int i = 0; i < 200; ++i) {
        if (i == 70) collector_->Kill();
        if (i == 130) {
            ASSERT_TRUE(collector_->Start()) << collector_->Diagnostics();
        }
        ASSERT_TRUE(client.Log(3, 3, QString::fromStdString("burst " + std::to_string(i))));
        expected.push_back(Line(6, "Bench", "7", "Gen", "INFO", "burst " + std::to_string(i)));
    }
    std::vector<std::string> received;
    WaitUntil(
        [&] {
            received = collector_->Received();
            return FirstArrivals(received).size() >= expected.size();
        },
        std::chrono::seconds(30));
    EXPECT_EQ(FirstArrivals(received), expected) << ServiceErrors();
    EXPECT_LE(received.size() - FirstArrivals(received).size(), CountedRepeats()) << ServiceErrors();
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, RelpForwarding, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

// A collector that cannot show a certificate of the lab's CA for the expected name is sent
// nothing, and the service says why.
TEST(RelpOverTls, ACollectorThatCannotProveItselfGetsNothing) {
    TestCa lab("Lab CA");
    TestCa stranger("Stranger CA");
    ASSERT_TRUE(lab.Ok() && stranger.Ok()) << lab.Diagnostics() << stranger.Diagnostics();
    struct Case {
        const char* what;
        TestCa& issuer;
        const char* name;
    };
    const Case cases[] = {
        {"a certificate from another CA", stranger, "collector.test"},
        {"a certificate of the lab's CA for another name", lab, "elsewhere.test"},
    };
    Listener service;
    ASSERT_TRUE(lab.Issue("service.test", service)) << lab.Diagnostics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener{true, "", "", lab.CaFile()};
        ASSERT_TRUE(c.issuer.Issue(c.name, listener)) << c.issuer.Diagnostics();
        Collector collector(listener);
        ASSERT_TRUE(collector.Start()) << collector.Diagnostics();
        PrivateBus bus;
        ASSERT_TRUE(bus.Running());
        ASSERT_GT(bus.Spawn(ZE_LOGSYSTEM_BIN, bus.TempPath("service.out"),
                            {"--stdout", "--forward", "relp+tls://127.0.0.1:" + collector.Port(), "--tls-ca",
                             lab.CaFile(), "--tls-name", "collector.test", "--tls-cert", service.cert, "--tls-key",
                             service.key}),
                  0);
        ASSERT_TRUE(WaitUntil([&] { return bus.HasOwner(kWork.toStdString()); }));
        Client client(bus, QStringLiteral("ze_test_client"));
        ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
        ASSERT_TRUE(client.Log(1, 3, QStringLiteral("the lab's secret")));
        const std::string errors = bus.TempPath("service.out") + ".err";
        EXPECT_TRUE(WaitUntil([&] { return testsupport::ReadFile(errors).find("certificate") != std::string::npos; },
                              std::chrono::seconds(20)))
            << testsupport::ReadFile(errors);
        EXPECT_EQ(collector.Received(), std::vector<std::string>());
    }
}


// ---- stopping beside a collector that never answers ----

// A collector on the loopback that accepts every connection and never reads or writes a byte. Its
// receive buffer is as small as the system allows, so a sender over plain TCP soon has to wait too.
class SilentCollector {
public:
    SilentCollector() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int smallest = 1;
        setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listen_, 16) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = std::to_string(ntohs(address.sin_port));
    }
    ~SilentCollector() {
        for (int fd : accepted_) close(fd);
        if (listen_ >= 0) close(listen_);
    }
    const std::string& Port() const { return port_; }

    // Takes the connections that came so far; true once `count` have come in all.
    bool Accepted(size_t count) {
        while (true) {
            const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            accepted_.push_back(fd);
        }
        return accepted_.size() >= count;
    }

private:
    int listen_ = -1;
    std::string port_;
    std::vector<int> accepted_;
};

// The exit status of `pid` once it has ended within `limit`, or -1 while it still runs.
int ExitWithin(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The parameter: the forward address's scheme.
class Stopping : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon could not be started";
        ASSERT_FALSE(collector_.Port().empty());
        std::vector<std::string> args = {"--stdout", "--forward", Where()};
        if (GetParam() == "relp+tls") {
            ASSERT_TRUE(ca_.Ok()) << "certtool (Debian package gnutls-bin) failed: " << ca_.Diagnostics();
            args.insert(args.end(), {"--tls-ca", ca_.CaFile(), "--tls-name", "collector.test"});
        }
        service_ = bus_.Spawn(ZE_LOGSYSTEM_BIN, bus_.TempPath("service.out"), args);
        ASSERT_GT(service_, 0);
        ASSERT_TRUE(WaitUntil([&] { return bus_.HasOwner(kWork.toStdString()); }));
    }

    std::string Where() const { return GetParam() + "://127.0.0.1:" + collector_.Port(); }
    std::string ServiceErrors() const { return testsupport::ReadFile(bus_.TempPath("service.out") + ".err"); }

    PrivateBus bus_;
    SilentCollector collector_;
    TestCa ca_{"Lab CA"};
    pid_t service_ = -1;
};

// Asked to stop, the service ends soon although the collector holds its connection (inside the TLS
// handshake, waiting for the answer to RELP's "open", or with a full TCP window), and says how many
// messages the collector did not get.
TEST_P(Stopping, TheServiceEndsAndCountsWhatWasNotDelivered) {
    Client client(bus_, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Register(7, QStringLiteral("Bench")));
    // Some 3.8 MB: more than the loopback's socket buffers take, less than the queue holds.
    const int count = 60;
    const std::string filler(64000, 'x');
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(client.Log(3, 3, QString::fromStdString(filler + " " + std::to_string(i))));
    ASSERT_TRUE(WaitUntil([&] { return collector_.Accepted(1); })) << ServiceErrors();

    ASSERT_EQ(kill(service_, SIGTERM), 0);
    // Far longer than the service's two seconds, and shorter than librelp's own waits.
    EXPECT_EQ(ExitWithin(service_, std::chrono::seconds(8)), 0) << ServiceErrors();

    static const std::regex said(R"(ulm-logsystem: ([0-9]+) messages? for (\S+) (was|were) not delivered)");
    const std::string errors = ServiceErrors();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(errors, m, said)) << errors;
    EXPECT_EQ(m[2], Where());
    // Over RELP nothing was confirmed; over TCP the kernel took the first few.
    if (GetParam() == "tcp") {
        EXPECT_GT(std::stoi(m[1]), 0) << errors;
        EXPECT_LE(std::stoi(m[1]), count + 1) << errors;
    } else {
        EXPECT_EQ(std::stoi(m[1]), count + 1) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(EachScheme, Stopping, ::testing::Values("relp+tls", "relp", "tcp"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "relp+tls" ? std::string("RelpTls")
                                    : info.param == "relp"   ? std::string("Relp")
                                                             : std::string("Tcp");
                         });

// A TLS handshake that never ends is a failed attempt like any other: the service says it cannot
// reach the collector and tries again, and the messages wait.
TEST(RelpOverTls, AHandshakeThatNeverEndsIsAFailedAttempt) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon could not be started";
    SilentCollector collector;
    ASSERT_FALSE(collector.Port().empty());
    TestCa lab("Lab CA");
    ASSERT_TRUE(lab.Ok()) << lab.Diagnostics();
    const std::string where = "relp+tls://127.0.0.1:" + collector.Port();
    ASSERT_GT(bus.Spawn(ZE_LOGSYSTEM_BIN, bus.TempPath("service.out"),
                        {"--stdout", "--forward", where, "--tls-ca", lab.CaFile(), "--tls-name", "collector.test"}),
              0);
    ASSERT_TRUE(WaitUntil([&] { return bus.HasOwner(kWork.toStdString()); }));
    Client client(bus, QStringLiteral("ze_test_client"));
    ASSERT_TRUE(client.Log(3, 3, QStringLiteral("waiting")));

    const std::string errors = bus.TempPath("service.out") + ".err";
    EXPECT_TRUE(WaitUntil([&] { return collector.Accepted(2); }, std::chrono::seconds(40)))
        << testsupport::ReadFile(errors);
    EXPECT_NE(testsupport::ReadFile(errors).find("ulm-logsystem: cannot reach " + where + ": "), std::string::npos)
        << testsupport::ReadFile(errors);
}

// ---- clients that leave at once ----

// How many match rules the bus keeps for the connection named `name` (from its debug statistics),
// or -1 when it does not say.
int MatchRules(const PrivateBus& bus, const QString& name) {
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus.Debug.Stats"),
                                                      QStringLiteral("GetConnectionStats"));
    ask << name;
    const QDBusMessage reply = bus.Probe().call(ask, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
    const QVariantMap stats = qdbus_cast<QVariantMap>(reply.arguments().first());
    return stats.contains(QStringLiteral("MatchRules")) ? stats.value(QStringLiteral("MatchRules")).toInt() : -1;
}

// Clients that send one message without waiting for the answer and leave at once, as dbus-send
// does, are forgotten all the same: the service keeps no watch on the bus for any of them.
TEST(Clients, ThoseThatLeaveAtOnceAreForgotten) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << "dbus-daemon could not be started";
    ASSERT_GT(bus.Spawn(ZE_LOGSYSTEM_BIN, bus.TempPath("service.out")), 0);
    ASSERT_TRUE(WaitUntil([&] { return bus.HasOwner(kWork.toStdString()); }));
    const QString service = bus.Probe().interface()->serviceOwner(kWork).value();
    const int before = MatchRules(bus, service);
    ASSERT_GE(before, 0) << "the bus's statistics (org.freedesktop.DBus.Debug.Stats) do not answer";

    TempDir dir("ze_logservice_");
    const int clients = 200;
    for (int i = 0; i < clients; ++i) {
        const std::vector<std::string> args = {"--session", "--type=method_call", "--dest=" + kWork.toStdString(),
                                               "/", kWork.toStdString() + ".ToLog", "int32:3", "int32:3",
                                               "string:short " + std::to_string(i)};
        ASSERT_EQ(ExitCode(Launch("dbus-send", args, dir / "dbus-send.out")), 0)
            << testsupport::ReadFile(dir / "dbus-send.out");
    }
    // Every one was heard...
    const std::string heard = bus.TempPath("service.out");
    ASSERT_TRUE(WaitUntil([&] { return PrivateBus::ReadLines(heard).size() >= static_cast<size_t>(clients); }))
        << PrivateBus::ReadLines(heard).size();
    // ...and none is watched any more.
    int now = -1;
    EXPECT_TRUE(WaitUntil([&] { return (now = MatchRules(bus, service)) == before; })) << now << " against " << before;
}

}  // namespace
