// Window activation between instances over a per-user local socket.
#pragma once
#include <QObject>
#include <QString>

#include <string>

class QLocalServer;

namespace platform {

// The first instance listens; a later instance sends a window class name, and the first raises and
// activates its top-level widget of that class.
class ActivationServer : public QObject {
    Q_OBJECT
public:
    explicit ActivationServer(const QString& instanceName, QObject* parent = nullptr);
    bool Listening() const;
    // Why it is not listening; empty while it is.
    std::string Error() const;

    // The socket's path for an instance name, in the user's private folder; empty when there is none.
    static QString SocketName(const QString& instanceName);
    // Raises and activates the first visible top-level widget whose class is `className`.
    static bool Activate(const QString& className);

private:
    void OnConnection();
    QLocalServer* server_;
    std::string error_;
};

// Installs the platform's activation hook: it sends the class name to the instance `instanceName`.
void InstallQtActivation(const QString& instanceName);

}  // namespace platform
