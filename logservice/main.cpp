// ulm-logsystem: a log service on the session bus with the information, configuration and work
// roles, writing what its clients say to standard output.
//
// It owns ULM_LogSystem.Service_Info, ULM_LogSystem.Service_Config and ULM_LogSystem.Service_Work
// and answers, at the object "/", each role's interface (named like the role's bus name):
//   RegisterClient(int32 number, string name) -> int32   (the number, unchanged)
//   ToLog(int32 type, int32 group, string text)
// Each call becomes one UTF-8 line with tab-separated fields, flushed at once:
//   RegisterClient <role> <number> <name>        role: Info, Config or Work
//   ToLog <client name> <type> <group> <text>
// The client name is the one the sender last registered with, or its unique bus name when it has
// not registered. Backslash, tab, carriage return and line feed inside a field are written as
// \\, \t, \r and \n. The program ends on SIGINT or SIGTERM, and when its bus goes away.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QHash>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

class LogService : public QDBusVirtualObject {
public:
    explicit LogService(QDBusConnection connection)
        : connection_(connection),
          watcher_(QString(), connection, QDBusServiceWatcher::WatchForUnregistration) {
        // Forget a client's name once it leaves the bus; unique names are never reused.
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, [this](const QString& sender) {
            names_.remove(sender);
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
            if (!names_.contains(message.service())) watcher_.addWatchedService(message.service());
            names_[message.service()] = name;
            WriteLine({QStringLiteral("RegisterClient"), role, QString::number(number), name});
            if (message.isReplyRequired()) connection.send(message.createReply(QVariant::fromValue<int>(number)));
            return true;
        }
        if (message.member() == QLatin1String("ToLog")) {
            if (message.signature() != QLatin1String("iis")) return Refuse(message, connection);
            const QString client = names_.value(message.service(), message.service());
            WriteLine({QStringLiteral("ToLog"), client, QString::number(args[0].toInt()), QString::number(args[1].toInt()),
                       args[2].toString()});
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
    static bool Refuse(const QDBusMessage& message, const QDBusConnection& connection) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("unexpected signature %1").arg(message.signature())));
        return true;
    }

    QDBusConnection connection_;
    QDBusServiceWatcher watcher_;
    QHash<QString, QString> names_;  // sender's unique name -> registered client name
};

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::fprintf(stderr, "usage: %s\n  Serves the ULM_LogSystem roles on the session bus and writes each call to "
                             "standard output.\n", argv[0]);
        return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
    QCoreApplication app(argc, argv);

    if (pipe(g_signalPipe) != 0) {
        std::perror("ulm-logsystem: pipe");
        return 1;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "ulm-logsystem: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    LogService service(bus);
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
    return code;
}
