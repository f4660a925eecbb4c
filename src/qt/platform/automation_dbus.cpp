// The automation transport on D-Bus.
#include "qt/platform/automation_dbus.h"

#include <QFileInfo>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>

#include "platform/paths.h"

namespace platform {
namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");
const QString kObjectPath = QStringLiteral("/");
const QString kNameHasNoOwner = QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
const QString kLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

// One send in this many asks for the peer's answer. The answer says that the peer has taken that
// call and, since the bus delivers a connection's messages in order, every call sent before it.
// The others ask for none, so the bus keeps few replies pending for us (it may allow as few as
// 128 per connection).
constexpr uint64_t kAnswerEvery = 32;
// libdbus's "no timeout": a call given up on while the bus still holds it for a peer that does not
// read would count as delivered.
constexpr int kNoTimeout = std::numeric_limits<int>::max();

// Whether the owner an object was bound to is still on the bus.
struct PeerState {
    std::atomic<bool> alive{true};
};

// Follows the bus's NameOwnerChanged signal so that objects learn when their owner leaves. It
// lives in the thread that runs the D-Bus connection, which has an event loop of its own: the
// callers' threads may have none (no QCoreApplication at all in the self-test mode).
class PeerWatch : public QObject {
    Q_OBJECT
public:
    explicit PeerWatch(QObject* parent) : QObject(parent) {}

    // The state shared by every object bound to `owner`.
    std::shared_ptr<PeerState> Track(const QString& owner) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = peers_.begin(); it != peers_.end();) {
            if (it->second.expired())
                it = peers_.erase(it);
            else
                ++it;
        }
        std::shared_ptr<PeerState> state;
        auto found = peers_.find(owner);
        if (found != peers_.end()) state = found->second.lock();
        if (!state) {
            state = std::make_shared<PeerState>();
            peers_[owner] = state;
        }
        return state;
    }

public slots:
    void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
        Q_UNUSED(oldOwner);
        if (!newOwner.isEmpty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = peers_.find(name);
        if (found == peers_.end()) return;
        if (std::shared_ptr<PeerState> state = found->second.lock()) state->alive.store(false, std::memory_order_release);
        peers_.erase(found);
    }

private:
    std::mutex mutex_;
    std::map<QString, std::weak_ptr<PeerState>> peers_;
};

// A connection of the process's own to the session bus, with the watch of its owners, shared by
// the objects made on it. The last object to go ends it: nothing of the transport is left to the
// process's exit, where Qt tears its D-Bus thread down (closing what it still finds open, with
// replies and owner changes for departed peers still on their way) and must not meet ours.
struct BusLink {
    BusLink(QDBusConnection c, QString n) : connection(std::move(c)), name(std::move(n)) {}
    // Dropping the last reference and the name then hands the connection to Qt's D-Bus thread,
    // which closes it there, answers its pending calls, removes the owner watch's hook and destroys
    // the watch with the bus's interface object, its parent. Beyond the bus's one answer below
    // (bounded like every call) nothing here waits for that thread.
    ~BusLink() {
        // Sends that want no answer may still wait in the connection's outgoing queue (a peer that
        // was slow to read made the bus slow to take them), and closing the connection would throw
        // them away. The bus reads a connection's messages in order, so its answer to one more
        // call says that everything before it has left the process and waits in the bus.
        if (connection.isConnected())
            connection.call(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                           QStringLiteral("GetId")),
                            QDBus::Block, AutomationReplyTimeoutMs);
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    QDBusConnection connection;
    const QString name;
    PeerWatch* watch = nullptr;  // owned by the connection's interface object, in Qt's D-Bus thread
};

// The link new objects share while one lives and its bus is there; a bus that went away leaves
// the old link to the objects made on it (their calls fail) and the next object gets a new one.
struct Bus {
    std::mutex mutex;
    std::weak_ptr<BusLink> link;
    int generation = 0;
};

Bus& TheBus() {
    static Bus* bus = new Bus;
    return *bus;
}

// "name: message" of a D-Bus error, or nothing when it holds none.
std::string ErrorText(const QDBusError& error) {
    if (!error.isValid()) return std::string();
    std::string text = error.name().toStdString();
    if (!error.message().isEmpty()) text += ": " + error.message().toStdString();
    return text;
}

// What KeepToExistingSessionBus sets where there is no bus: a transport libdbus does not know, so
// every connection fails at once and none is autolaunched.
constexpr char kNoBusAddress[] = "disabled:";

// Said once a process: the program runs on without what it would reach on the bus.
void SayNoSessionBusOnce() {
    static std::once_flag said;
    std::call_once(said, [] {
        std::fprintf(stderr,
                     "%s: no session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no "
                     "$XDG_RUNTIME_DIR/bus); the program runs without the log service.\n",
                     ExeName().c_str());
    });
}

std::shared_ptr<BusLink> AcquireBus(std::string& error) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    if (std::shared_ptr<BusLink> live = bus.link.lock(); live && live->connection.isConnected()) return live;
    // A private connection: the shared session connection starts with its delivery suspended
    // until the main thread's event loop runs, and our owner watch must not depend on that.
    QString name = QStringLiteral("ze_automation_%1").arg(++bus.generation);
    const std::string address = ExistingSessionBusAddress();
    if (address.empty()) {
        error = "no session bus";
        SayNoSessionBusOnce();
        return nullptr;
    }
    QDBusConnection fresh = QDBusConnection::connectToBus(QString::fromStdString(address), name);
    if (!fresh.isConnected() || !fresh.interface()) {
        const std::string reason = ErrorText(fresh.lastError());
        QDBusConnection::disconnectFromBus(name);
        error = "no session bus" + (reason.empty() ? std::string() : ": " + reason);
        return nullptr;
    }
    // From here on a failure ends the connection with the link.
    auto link = std::make_shared<BusLink>(fresh, name);
    // The watch lives in the connection's thread, which has an event loop of its own (the
    // callers' threads may have none: no QCoreApplication at all in the self-test mode), and is
    // made there as a child of the bus's interface object, so that it goes with the connection.
    QDBusConnectionInterface* home = fresh.interface();
    PeerWatch* watch = nullptr;
    QMetaObject::invokeMethod(home, [&watch, home] { watch = new PeerWatch(home); }, Qt::BlockingQueuedConnection);
    if (!watch) {
        error = "cannot follow the owners of bus names: the bus's thread did not answer";
        return nullptr;
    }
    link->watch = watch;
    if (!fresh.connect(kBusService, kBusPath, kBusInterface, QStringLiteral("NameOwnerChanged"), watch,
                       SLOT(OnNameOwnerChanged(QString, QString, QString)))) {
        const std::string reason = ErrorText(fresh.lastError());
        error = "cannot follow the owners of bus names" + (reason.empty() ? std::string() : ": " + reason);
        return nullptr;
    }
    bus.link = link;
    return link;
}

// D-Bus interface names: two or more dot-separated elements of [A-Za-z0-9_], none empty or
// starting with a digit, 255 characters at most. Such a name is a valid bus name too.
bool IsInterfaceName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    int elements = 0;
    size_t start = 0;
    while (true) {
        size_t end = name.find('.', start);
        if (end == std::string::npos) end = name.size();
        if (end == start) return false;
        if (name[start] >= '0' && name[start] <= '9') return false;
        for (size_t i = start; i < end; ++i) {
            char c = name[i];
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!ok) return false;
        }
        ++elements;
        if (end == name.size()) break;
        start = end + 1;
    }
    return elements >= 2;
}

QDBusMessage BusCall(const QString& method) {
    return QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, method);
}

// The bus's or the peer's reason for an error reply ("name: message"); `fallback` for anything
// that carries none.
std::string BusError(const QDBusMessage& reply, const std::string& fallback) {
    if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName().isEmpty()) return fallback;
    return ErrorText(QDBusError(reply));
}

// Asks the bus for the unique name owning `name`; `owner` stays empty when there is none or the
// question failed. Returns the bus's answer.
QDBusMessage AskNameOwner(const QDBusConnection& connection, const QString& name, QString& owner) {
    owner.clear();
    QDBusMessage ask = BusCall(QStringLiteral("GetNameOwner"));
    ask << name;
    QDBusMessage answer = connection.call(ask, QDBus::Block, AutomationReplyTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
        owner = answer.arguments().first().toString();
    return answer;
}

bool AppendArgs(QDBusMessage& message, const AutomationArgs& args) {
    QList<QVariant> list;
    list.reserve(static_cast<qsizetype>(args.size()));
    for (const AutomationValue& value : args) {
        if (const int32_t* i = std::get_if<int32_t>(&value))
            list.append(QVariant::fromValue<int>(*i));
        else if (const std::u16string* s = std::get_if<std::u16string>(&value))
            list.append(QString::fromStdU16String(*s));
        else
            return false;
    }
    message.setArguments(list);
    return true;
}

AutomationArgs ReplyValues(const QDBusMessage& reply) {
    AutomationArgs out;
    for (const QVariant& v : reply.arguments()) {
        if (v.metaType().id() == QMetaType::Int)
            out.emplace_back(int32_t(v.toInt()));
        else if (v.metaType().id() == QMetaType::QString)
            out.emplace_back(v.toString().toStdU16String());
        else
            out.emplace_back(std::monostate());
    }
    return out;
}

class DBusAutomationObject final : public AutomationObject {
public:
    DBusAutomationObject(std::shared_ptr<BusLink> link, QString owner, QString interface,
                         std::shared_ptr<PeerState> state)
        : link_(std::move(link)), connection_(link_->connection), owner_(std::move(owner)),
          interface_(std::move(interface)), state_(std::move(state)) {}

    bool Send(const std::string& method, const AutomationArgs& args) override {
        try {
            if (!Usable()) return false;
            QDBusMessage message = MakeCall(method);
            if (!AppendArgs(message, args)) return false;
            // Numbers are drawn before sending, so a call of another thread may overtake one with
            // a lower number: the count is off by at most the number of threads sending at once.
            const uint64_t number = sent_.fetch_add(1, std::memory_order_relaxed) + 1;
            if (number % kAnswerEvery != 0) return connection_.send(message);
            QDBusPendingCall answer = connection_.asyncCall(message, kNoTimeout);
            // A call that cannot be sent is answered with an error at once.
            const bool failed = answer.isFinished() && answer.isError();
            std::lock_guard<std::mutex> lock(answersLock_);
            answers_.push_back({number, std::move(answer)});
            CollectAnswers();
            return !failed;
        } catch (...) {
            return false;
        }
    }

    AutomationReply Call(const std::string& method, const AutomationArgs& args) override {
        AutomationReply result;
        try {
            if (!Usable()) {
                result.error = "the automation object has left the bus";
                return result;
            }
            QDBusMessage message = MakeCall(method);
            if (!AppendArgs(message, args)) {
                result.error = "an argument of a kind the bus cannot carry";
                return result;
            }
            QDBusMessage reply = connection_.call(message, QDBus::Block, AutomationReplyTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                result.error = BusError(reply, "no answer to " + method);
                return result;
            }
            result.values = ReplyValues(reply);
            result.ok = true;
        } catch (const std::exception& e) {
            result = AutomationReply();
            result.error = e.what();
        } catch (...) {
            result = AutomationReply();
            result.error = "the call failed";
        }
        return result;
    }

    size_t Undelivered() override {
        try {
            std::lock_guard<std::mutex> lock(answersLock_);
            CollectAnswers();
            return static_cast<size_t>(sent_.load(std::memory_order_relaxed) - answered_);
        } catch (...) {
            return 0;
        }
    }

private:
    bool Usable() const { return state_->alive.load(std::memory_order_acquire) && connection_.isConnected(); }

    // Takes the answers that have come, oldest first. An error answer counts as well (the peer
    // refused the call, or it left and the bus dropped what it held for it), except the bus's
    // refusal to carry the call at all, which says nothing about the calls before it.
    void CollectAnswers() {
        while (!answers_.empty() && answers_.front().call.isFinished()) {
            const Answer& front = answers_.front();
            // Two threads may queue their answers in the other order than their numbers.
            if (!front.call.isError() || front.call.error().name() != kLimitsExceeded)
                answered_ = std::max(answered_, front.number);
            answers_.pop_front();
        }
    }

    QDBusMessage MakeCall(const std::string& method) const {
        return QDBusMessage::createMethodCall(owner_, kObjectPath, interface_, QString::fromStdString(method));
    }

    // Declared first, so it goes last: the answers and the connection's copy below go before the
    // link can end the connection.
    const std::shared_ptr<BusLink> link_;
    const QDBusConnection connection_;
    const QString owner_;       // the unique name of the owner found at creation
    const QString interface_;
    const std::shared_ptr<PeerState> state_;

    struct Answer {
        uint64_t number;        // of the send that asked for it
        QDBusPendingCall call;
    };
    std::atomic<uint64_t> sent_{0};  // sends so far
    std::mutex answersLock_;         // guards answers_ and answered_; never held while waiting
    std::deque<Answer> answers_;     // answers asked for and not yet taken, in the order of sending
    uint64_t answered_ = 0;          // the number of the last send known to have reached the peer
};

}  // namespace

std::string ExistingSessionBusAddress() {
    std::string address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
    if (address == kNoBusAddress) return {};
    if (address.empty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString socket = runtime + QStringLiteral("/bus");
        if (!runtime.isEmpty() && QFileInfo::exists(socket)) address = "unix:path=" + socket.toStdString();
    }
    return address;
}

void KeepToExistingSessionBus() {
    const std::string address = ExistingSessionBusAddress();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.empty() ? kNoBusAddress : address.c_str(), 1);
}

std::unique_ptr<AutomationObject> CreateDBusAutomationObject(const std::string& progId, std::string& error) {
    try {
        if (!IsInterfaceName(progId)) {
            error = "not a D-Bus name: " + progId;
            return nullptr;
        }
        std::shared_ptr<BusLink> link = AcquireBus(error);
        if (!link) return nullptr;
        const QDBusConnection& connection = link->connection;
        const QString name = QString::fromStdString(progId);

        // A running service is used whoever started it: one the bus cannot start (no .service
        // file names it: run by hand, by a supervisor) has an owner all the same, and asking the
        // bus to start it would only be refused. The bus starts the name only when nobody owns it.
        QString owner;
        QDBusMessage owned = AskNameOwner(connection, name, owner);
        if (owner.isEmpty() && owned.errorName() != kNameHasNoOwner) {
            error = BusError(owned, "the bus did not say who owns " + progId);
            return nullptr;
        }
        if (owner.isEmpty()) {
            // Answered at once when no .service file names it; otherwise once the started
            // service has taken the name.
            QDBusMessage start = BusCall(QStringLiteral("StartServiceByName"));
            start << name << uint(0);
            QDBusMessage started = connection.call(start, QDBus::Block, AutomationStartTimeoutMs);
            // Asked again even when starting failed: the name may have been taken meanwhile.
            owned = AskNameOwner(connection, name, owner);
            if (owner.isEmpty()) {
                error = started.type() == QDBusMessage::ReplyMessage
                            ? BusError(owned, "nobody owns " + progId)
                            : BusError(started, "the bus could not start " + progId);
                return nullptr;
            }
        }

        // Tracking starts before the owner is asked about once more, so a departure between the
        // two questions cannot slip through unseen.
        std::shared_ptr<PeerState> state = link->watch->Track(owner);
        QDBusMessage hasOwner = BusCall(QStringLiteral("NameHasOwner"));
        hasOwner << owner;
        QDBusMessage present = connection.call(hasOwner, QDBus::Block, AutomationReplyTimeoutMs);
        if (present.type() != QDBusMessage::ReplyMessage) {
            error = BusError(present, "the bus did not say whether the owner of " + progId + " is there");
            return nullptr;
        }
        if (present.arguments().isEmpty() || !present.arguments().first().toBool()) {
            error = "the owner of " + progId + " left the bus";
            return nullptr;
        }
        return std::make_unique<DBusAutomationObject>(std::move(link), owner, name, std::move(state));
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the automation object could not be created";
    }
    return nullptr;
}

void InstallDBusAutomation() { SetAutomationFactory(&CreateDBusAutomationObject); }

}  // namespace platform

#include "automation_dbus.moc"
