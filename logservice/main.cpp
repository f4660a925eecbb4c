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
// Each call becomes one syslog record (syslog_message.h): facility user, the severity from the
// type, the client name as program name, the client's process id (as the bus knows it), the text
// as the message. The local syslog socket (/dev/log, read by journald or rsyslog) gets the form
// syslog(3) writes, "<PRI>Mmm dd hh:mm:ss NAME[PID]: TEXT", which stock daemons read as it is
// meant; collectors over the network get RFC 5424 with the call as MSGID and
// [ze@32473 number="7" group="Gen" type="ERROR"] as structured data. Each destination has a
// sender thread behind a queue bounded in messages and bytes, so a bus call never waits for one.
//
// With --stdout, each call becomes one UTF-8 line on standard output instead of a message to the
// local syslog (forwarding goes on), with tab-separated fields, flushed at once (tests read them):
//   RegisterClient <role> <number> <name>        role: Info, Config or Work
//   ToLog <client name> <type> <group> <text>
// Backslash, tab, carriage return and line feed inside a field are written as \\, \t, \r and \n.
//
// The program ends on SIGINT or SIGTERM, and when its bus goes away; it then gives its senders two
// seconds to deliver what waits, says on standard error how many messages each destination did not
// get, and ends, whatever a collector does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "qt/platform/signals_qt.h"
#include "relp_link.h"
#include "service_options.h"
#include "syslog_message.h"
#include "syslog_sender.h"

namespace {

// How long the senders get to deliver what waits when the service stops, and how long a sender
// whose link was then cut short gets to end.
constexpr auto kStopTime = std::chrono::seconds(2);
constexpr auto kStopGrace = std::chrono::milliseconds(500);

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

struct Destination {
    logservice::SyslogSender* sender;
    logservice::SyslogForm form;
};

// Where the calls go: standard output or the senders, and what every message needs.
struct Outputs {
    bool toStdout = false;
    std::vector<Destination> senders;
    std::string hostName;
};

struct Client {
    QString name;
    int number = 0;
    bool registered = false;
    std::string pid;  // empty until asked for, or when the bus could not tell
    bool pidAsked = false;
};

// The client's name as APP-NAME; when that had to change it, the name itself goes along as a
// parameter.
void NameEntry(logservice::SyslogEntry& entry, const QString& name) {
    entry.appName = name.toStdString();
    if (logservice::AppNameOf(entry.appName) != entry.appName) entry.params.emplace_back("client", entry.appName);
}

// What a destination missed, said to it once it has room again: the losses of a full queue apart
// from those of messages too large for it.
logservice::SyslogEntry LossEntry(const logservice::SyslogLosses& losses, const std::string& where) {
    logservice::SyslogEntry entry;
    entry.severity = 4;
    entry.appName = "ulm-logsystem";
    entry.msgId = losses.dropped || losses.refused ? "dropped" : "cut";
    auto say = [&](uint64_t count, const char* key, const std::string& what) {
        if (!count) return;
        entry.params.emplace_back(key, std::to_string(count));
        if (!entry.text.empty()) entry.text += "; ";
        entry.text += std::to_string(count) + (count == 1 ? " message for " : " messages for ") + where +
                      (count == 1 ? " was " : " were ") + what;
    };
    say(losses.dropped, "dropped", "dropped while it could not take them");
    say(losses.cut, "cut", "too large and went out cut short");
    say(losses.refused, "refused", "too large for it even cut short, and dropped");
    return entry;
}

class LogService : public QDBusVirtualObject {
public:
    LogService(QDBusConnection connection, const Outputs& outputs)
        : connection_(connection),
          outputs_(outputs),
          watcher_(QString(), connection, QDBusServiceWatcher::WatchForUnregistration) {
        // Forget a client's name once it leaves the bus; unique names are never reused.
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered,
                         [this](const QString& sender) { Forget(sender); });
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
            Client& client = Known(message.service());
            client.name = name;
            client.number = number;
            client.registered = true;
            if (outputs_.toStdout) WriteLine({QStringLiteral("RegisterClient"), role, QString::number(number), name});
            if (!outputs_.senders.empty()) {
                logservice::SyslogEntry entry;
                entry.time = std::chrono::system_clock::now();
                NameEntry(entry, name);
                entry.procId = PidOf(client, message.service(), connection);
                entry.params.emplace_back("number", std::to_string(number));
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
            Client& client = Known(message.service());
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
                entry.procId = PidOf(client, message.service(), connection);
                if (client.registered) entry.params.emplace_back("number", std::to_string(client.number));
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
    // The sender's entry, made when it first calls; the name it goes by until it registers is its
    // unique bus name.
    Client& Known(const QString& sender) {
        auto found = clients_.find(sender);
        if (found != clients_.end()) return *found;
        watcher_.addWatchedService(sender);
        AskWhetherStillThere(sender);
        return *clients_.insert(sender, Client{sender, 0, false, std::string(), false});
    }

    // A client that sends without waiting for an answer (dbus-send does) may have left before the
    // watch reached the bus, and then its leaving is never announced. The bus answers this question
    // after it has taken the watch, which went out first on the same connection: either the name
    // has an owner still and its leaving will be announced, or it has none and the client is
    // forgotten now.
    void AskWhetherStillThere(const QString& sender) {
        const QDBusPendingCall call = connection_.interface()->asyncCall(QStringLiteral("NameHasOwner"), sender);
        auto* answer = new QDBusPendingCallWatcher(call, this);
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, this,
                         [this, sender](QDBusPendingCallWatcher* done) {
                             const QDBusPendingReply<bool> reply = *done;
                             if (reply.isValid() && !reply.value()) Forget(sender);
                             done->deleteLater();
                         });
    }

    void Forget(const QString& sender) {
        clients_.remove(sender);
        watcher_.removeWatchedService(sender);
    }

    // Asked of the bus once per client, when a record first needs it.
    static std::string PidOf(Client& client, const QString& sender, const QDBusConnection& connection) {
        if (!client.pidAsked) {
            client.pidAsked = true;
            const QDBusReply<uint> pid = connection.interface()->servicePid(sender);
            if (pid.isValid() && pid.value() > 0) client.pid = std::to_string(pid.value());
        }
        return client.pid;
    }

    // Formatted here, sent by the senders' threads: the queue is the only thing this thread touches.
    void Hand(const logservice::SyslogEntry& entry) const {
        std::string texts[2];
        for (const Destination& destination : outputs_.senders) {
            std::string& text = texts[destination.form == logservice::SyslogForm::Local];
            if (text.empty()) text = logservice::FormatRecord(entry, destination.form, outputs_.hostName);
            destination.sender->Push(text);
        }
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

std::unique_ptr<logservice::SyslogLink> ForwardLink(const logservice::ServiceOptions& options) {
    if (options.forwardScheme == "relp")
        return logservice::MakeRelpLink(options.forwardHost, options.forwardPort, nullptr);
    if (options.forwardScheme == "relp+tls") {
        const logservice::RelpTls tls{options.tlsCa, options.tlsCert, options.tlsKey, options.tlsName};
        return logservice::MakeRelpLink(options.forwardHost, options.forwardPort, &tls);
    }
    return logservice::MakeTcpLink(options.forwardHost, options.forwardPort);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output may be a file under a size limit, or a pipe whose reader goes: a failed
    // write there must not end the service, whose senders have messages still to deliver.
    platform::IgnoreWriteSignals();
    logservice::ServiceOptions options;
    std::string error;
    const logservice::OptionsResult parsed = logservice::ParseServiceOptions(argc, argv, options, error);
    switch (parsed) {
        case logservice::OptionsResult::Help:
        case logservice::OptionsResult::Version:
            // Asked for text that never arrives (a full disk, a closed pipe) is a failure.
            std::fputs(parsed == logservice::OptionsResult::Help ? logservice::kServiceUsage
                                                                  : logservice::kServiceVersion,
                       stdout);
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                std::fprintf(stderr, "ulm-logsystem: standard output cannot be written to: %s\n", std::strerror(errno));
                return 1;
            }
            return 0;
        case logservice::OptionsResult::Error:
            std::fprintf(stderr, "ulm-logsystem: %s (try --help)\n", error.c_str());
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
    // Collectors get RFC 5424 unless told otherwise; the local socket gets the local form.
    auto makeSender = [&](std::unique_ptr<logservice::SyslogLink> link,
                          logservice::SyslogForm form = logservice::SyslogForm::Rfc5424) {
        const std::string where = link->Name();
        const logservice::QueueLimits limits{options.queueLimit, options.queueBytes};
        auto sender = std::make_unique<logservice::SyslogSender>(
            std::move(link), limits, [self, hostName, where, form](const logservice::SyslogLosses& losses) {
                logservice::SyslogEntry entry = LossEntry(losses, where);
                entry.time = std::chrono::system_clock::now();
                entry.procId = self;
                return logservice::FormatRecord(entry, form, hostName);
            });
        outputs.senders.push_back(Destination{sender.get(), form});
        return sender;
    };
    std::vector<std::unique_ptr<logservice::SyslogSender>> senders;
    if (!options.toStdout)
        senders.push_back(
            makeSender(logservice::MakeDatagramLink(options.syslogSocket), logservice::SyslogForm::Local));
    if (!options.forwardHost.empty())
        senders.push_back(makeSender(ForwardLink(options)));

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

    // What waits gets until the deadline; then the links' waits are cut short. A sender still
    // inside its link a moment later (in a name lookup, which nothing cuts short) is left behind,
    // and the process ends without the destructors that would wait for it.
    const auto deadline = std::chrono::steady_clock::now() + kStopTime;
    for (const auto& sender : senders) sender->RequestStop(deadline);
    bool leftBehind = false;
    for (const auto& sender : senders) {
        const uint64_t lost = sender->Join(deadline + kStopGrace);
        if (lost)
            std::fprintf(stderr, "ulm-logsystem: %llu %s for %s %s not delivered\n",
                         static_cast<unsigned long long>(lost), lost == 1 ? "message" : "messages",
                         sender->Name().c_str(), lost == 1 ? "was" : "were");
        leftBehind = leftBehind || sender->Running();
    }
    if (leftBehind) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}
