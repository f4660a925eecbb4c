// Window activation between instances over a per-user local socket.
#include "qt/platform/activation_qt.h"

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include "platform/activation.h"
#include "platform/instance.h"

namespace platform {

// Lets a later instance bring a window of the running one to the front. Both sides derive the same
// socket path from the instance name: the server's constructor listens there, and the installed
// hook connects to it. The hook writes one class name ended by a newline; the server reads it,
// looks for a matching widget and disconnects, which also ends the hook's last wait. A constructor
// that fails leaves an object that is not listening and keeps the reason as text.
QString ActivationServer::SocketName(const QString& instanceName) {
    // A bare name would put the socket in the shared temp folder, where another user could take it.
    const std::string dir = PrivateRuntimeDir(QFile::encodeName(instanceName).toStdString());
    if (dir.empty()) return {};
    return QFile::decodeName(QByteArray::fromStdString(dir)) + QLatin1Char('/') + instanceName +
           QStringLiteral(".activate");
}

ActivationServer::ActivationServer(const QString& instanceName, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    const QString name = SocketName(instanceName);
    if (name.isEmpty()) {
        error_ = "there is no private run-time folder for its socket";
        return;
    }
    // Only the holder of the instance lock gets here, so a socket left by a crashed holder is stale.
    QLocalServer::removeServer(name);
    // Must come before listen(), which applies the access rights as it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        error_ = "its socket " + QFile::encodeName(name).toStdString() + " cannot listen (" +
                 server_->errorString().toStdString() + ")";
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &ActivationServer::OnConnection);
}

bool ActivationServer::Listening() const { return server_->isListening(); }

std::string ActivationServer::Error() const { return error_; }

void ActivationServer::OnConnection() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::readyRead, s, [s] {
            // The name may arrive in pieces; until its newline is there, wait for the next
            // readyRead.
            if (!s->canReadLine()) return;
            const QString cls = QString::fromUtf8(s->readLine()).trimmed();
            if (cls.size() <= 256) Activate(cls);
            s->disconnectFromServer();
        });
        // The sockets are children of the server, so without this each would stay until the server
        // goes.
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
}

bool ActivationServer::Activate(const QString& className) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The match is exact: a subclass with its own Q_OBJECT reports its own name and is passed
        // over.
        if (QString::fromLatin1(w->metaObject()->className()) != className || !w->isVisible()) continue;
        // Qt counts a minimized window as visible, so it gets here, but raising alone would not
        // restore it.
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

void InstallQtActivation(const QString& instanceName) {
    SetActivationHook([instanceName](const std::string& className) {
        const QString name = ActivationServer::SocketName(instanceName);
        if (name.isEmpty()) return false;
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(1000)) return false;
        socket.write(QByteArray::fromStdString(className) + "\n");
        // True means that the line was written, not that a window was found.
        bool sent = socket.waitForBytesWritten(1000);
        socket.waitForDisconnected(1000);
        return sent;
    });
}

}  // namespace platform
