// ulm-logsystem: a log service on the session bus with the information, configuration and work
// roles, handing what its clients say to the system's log collectors.
//
// It owns ULM_LogSystem.Service_Info, ULM_LogSystem.Service_Config and ULM_LogSystem.Service_Work
// and answers, at the object "/", each role's interface (named like the role's bus name):
//   RegisterClient(int32 number, string name) -> int32   (the number, unchanged)
//   ToLog(int32 type, int32 group, string text)
// The client name is the one the sender last registered with, or its unique bus name when it has
// not registered.
//
// Each call becomes one RFC 5424 message (syslog_message.h): facility user, the severity from the
// type, the client name as APP-NAME, its number as PROCID, the call as MSGID and
// [ze@32473 group="Gen" type="ERROR"] as structured data. The messages go to the local syslog
// socket (/dev/log, read by journald or rsyslog) and, when configured, over TCP to a collector.
// Each destination has a sender thread behind a bounded queue, so a bus call never waits for one.
//
// With --stdout, each call becomes one UTF-8 line on standard output instead of a message to the
// local syslog (forwarding goes on), with tab-separated fields, flushed at once (tests read them):
//   RegisterClient <role> <number> <name>        role: Info, Config or Work
//   ToLog <client name> <type> <group> <text>
// Backslash, tab, carriage return and line feed inside a field are written as \\, \t, \r and \n.
//
// The program ends on SIGINT or SIGTERM, and when its bus goes away; it then gives its senders two
// seconds to deliver what waits.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "qt/platform/signals_qt.h"
#include "service_options.h"
#include "syslog_message.h"
#include "syslog_sender.h"

namespace {

const QString kPrefix = QStringLiteral("ULM_LogSystem.Service_");
const QStringList kRoles = {QStringLiteral("Info"), QStringLiteral("Config"), QStringLiteral("Work")};

void WriteLine(const QStringList& fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) line += QLatin1Char('\t');
        for (QChar c : fields[i]) {
            switch (c.unicode()) {
                case '\\': line += QLatin1String("\\\\"); break;
                case '\t': line += QLatin1String("\\t"); break;
                case '\r': line += QLatin1String("\\r"); break;
                case '\n': line += QLatin1String("\\n"); break;
                default: line += c;
            }
        }
    }
    line += QLatin1Char('\n');
    QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Where the calls go: standard output or the senders, and what every message needs.
struct Outputs {
    bool toStdout = false;
    std::vector<logservice::SyslogSender*> senders;
    std::string hostName;
};

struct Client {
    QString name;
    int number = 0;
    bool registered = false;
};

// The client's name as APP-NAME; when that had to change it, the name itself goes along as a
// parameter.
void NameEntry(logservice::SyslogEntry& entry, const QString& name) {
    entry.appName = name.toStdString();
    if (logservice::AppNameOf(entry.appName) != entry.appName) entry.params.emplace_back("client", entry.appName);
}

class LogService : public QDBusVirtualObject {
public:
    LogService(QDBusConnection connection, const Outputs& outputs)
        : connection_(connection),
          outputs_(outputs),
          watcher_(QString(), connection, QDBusServiceWatcher::WatchForUnregistration) {
        // Forget a client's name once it leaves the bus; unique names are never reused.
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, [this](const QString& sender) {
            clients_.remove(sender);
            watcher_.removeWatchedService(sender);
        });
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        if (!interface.startsWith(kPrefix) || !kRoles.contains(interface.mid(kPrefix.size()))) return false;
        const QString role = interface.mid(kPrefix.size());
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("RegisterClient")) {
            if (message.signature() != QLatin1String("is")) return Refuse(message, connection);
            const int number = args[0].toInt();
            const QString name = args[1].toString();
            if (!clients_.contains(message.service())) watcher_.addWatchedService(message.service());
            clients_[message.service()] = Client{name, number, true};
            if (outputs_.toStdout) WriteLine({QStringLiteral("RegisterClient"), role, QString::number(number), name});
            if (!outputs_.senders.empty()) {
                logservice::SyslogEntry entry;
                entry.time = std::chrono::system_clock::now();
                NameEntry(entry, name);
                entry.procId = std::to_string(number);
                entry.msgId = "RegisterClient";
                entry.params.emplace_back("role", role.toStdString());
                entry.text = "registered with the " + role.toStdString() + " role";
                Hand(entry);
            }
            if (message.isReplyRequired()) connection.send(message.createReply(QVariant::fromValue<int>(number)));
            return true;
        }
        if (message.member() == QLatin1String("ToLog")) {
            if (message.signature() != QLatin1String("iis")) return Refuse(message, connection);
            const Client client = clients_.value(message.service(), Client{message.service(), 0, false});
            const int type = args[0].toInt();
            const int group = args[1].toInt();
            const QString text = args[2].toString();
            if (outputs_.toStdout)
                WriteLine({QStringLiteral("ToLog"), client.name, QString::number(type), QString::number(group), text});
            if (!outputs_.senders.empty()) {
                logservice::SyslogEntry entry;
                entry.time = std::chrono::system_clock::now();
                entry.severity = logservice::SeverityOfType(type);
                NameEntry(entry, client.name);
                if (client.registered) entry.procId = std::to_string(client.number);
                entry.msgId = "ToLog";
                entry.params.emplace_back("group", logservice::GroupText(group));
                entry.params.emplace_back("type", logservice::TypeText(type));
                const QByteArray utf8 = text.toUtf8();
                entry.text.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
                Hand(entry);
            }
            if (message.isReplyRequired()) connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QString introspect(const QString&) const override {
        QString xml;
        for (const QString& role : kRoles) {
            xml += QStringLiteral(
                       "<interface name=\"%1%2\">"
                       "<method name=\"RegisterClient\"><arg name=\"number\" type=\"i\" direction=\"in\"/>"
                       "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg type=\"i\" direction=\"out\"/></method>"
                       "<method name=\"ToLog\"><arg name=\"type\" type=\"i\" direction=\"in\"/>"
                       "<arg name=\"group\" type=\"i\" direction=\"in\"/><arg name=\"text\" type=\"s\" direction=\"in\"/>"
                       "</method></interface>")
                       .arg(kPrefix, role);
        }
        return xml;
    }

private:
    // Formatted here, sent by the senders' threads: the queue is the only thing this thread touches.
    void Hand(const logservice::SyslogEntry& entry) const {
        const std::string text = logservice::FormatSyslog(entry, outputs_.hostName);
        for (logservice::SyslogSender* sender : outputs_.senders) sender->Push(text);
    }

    static bool Refuse(const QDBusMessage& message, const QDBusConnection& connection) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("unexpected signature %1").arg(message.signature())));
        return true;
    }

    QDBusConnection connection_;
    const Outputs& outputs_;
    QDBusServiceWatcher watcher_;
    QHash<QString, Client> clients_;  // sender's unique name -> the client it last registered as
};

}  // namespace

int main(int argc, char** argv) {
    logservice::ServiceOptions options;
    std::string error;
    switch (logservice::ParseServiceOptions(argc, argv, options, error)) {
        case logservice::OptionsResult::Help:
            std::fputs(logservice::kServiceUsage, stdout);
            return 0;
        case logservice::OptionsResult::Error:
            std::fprintf(stderr, "ulm-logsystem: %s\n%s", error.c_str(), logservice::kServiceUsage);
            return 2;
        case logservice::OptionsResult::Run:
            break;
    }
    QCoreApplication app(argc, argv);

    // SIGINT and SIGTERM end the event loop, so the senders get their time to deliver.
    platform::TerminationSignals termination([&app](int) { app.quit(); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "ulm-logsystem: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Outputs outputs;
    outputs.toStdout = options.toStdout;
    outputs.hostName = logservice::LocalHostName();
    const std::string self = std::to_string(getpid());
    const std::string hostName = outputs.hostName;
    auto makeSender = [&](std::unique_ptr<logservice::SyslogLink> link) {
        const std::string where = link->Name();
        return std::make_unique<logservice::SyslogSender>(
            std::move(link), options.queueLimit, [self, hostName, where](uint64_t count) {
                logservice::SyslogEntry entry;
                entry.severity = 4;
                entry.time = std::chrono::system_clock::now();
                entry.appName = "ulm-logsystem";
                entry.procId = self;
                entry.msgId = "dropped";
                entry.params.emplace_back("dropped", std::to_string(count));
                entry.text = std::to_string(count) + (count == 1 ? " message for " : " messages for ") + where +
                             (count == 1 ? " was" : " were") + " dropped while it could not take them";
                return logservice::FormatSyslog(entry, hostName);
            });
    };
    std::vector<std::unique_ptr<logservice::SyslogSender>> senders;
    if (!options.toStdout) senders.push_back(makeSender(logservice::MakeDatagramLink(options.syslogSocket)));
    if (!options.forwardHost.empty())
        senders.push_back(makeSender(logservice::MakeTcpLink(options.forwardHost, options.forwardPort)));
    for (const auto& sender : senders) outputs.senders.push_back(sender.get());

    LogService service(bus, outputs);
    // The object is in place before any name is taken, so no call can find the names unanswered.
    if (!bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SingleNode)) {
        std::fprintf(stderr, "ulm-logsystem: cannot register the object at /\n");
        return 1;
    }
    QStringList owned;
    for (const QString& role : kRoles) {
        const QString name = kPrefix + role;
        QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(name);
        if (!taken.isValid() || taken.value() != QDBusConnectionInterface::ServiceRegistered) {
            QString why = taken.isValid() ? QStringLiteral("another program owns it") : taken.error().message();
            std::fprintf(stderr, "ulm-logsystem: cannot own %s: %s\n", qPrintable(name), qPrintable(why));
            for (const QString& taken : owned) bus.unregisterService(taken);
            return 1;
        }
        owned << name;
    }

    // A session service ends with its session.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &app, [&app, &bus] {
        if (!bus.isConnected()) app.quit();
    });
    busCheck.start(500);

    int code = app.exec();
    for (const QString& name : owned) bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const auto& sender : senders) sender->RequestStop(deadline);
    for (const auto& sender : senders) {
        if (const uint64_t lost = sender->Join())
            std::fprintf(stderr, "ulm-logsystem: %llu messages for %s were not delivered\n",
                         static_cast<unsigned long long>(lost), sender->Name().c_str());
    }
    return code;
}
