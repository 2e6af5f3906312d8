#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// Hands URLs of the application's schemes to the one running instance. The first instance listens on
// a local socket, $XDG_RUNTIME_DIR/com.kelvra.KelvraZadiror.url, that only its user may open; a
// connection from a process of another account is refused. A later start sends its URL (or nothing)
// there and exits. One URL of at most 4 KiB per connection. Main thread only.
class URLDelivery : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxURLBytes = 4096;

    explicit URLDelivery(QObject* parent = nullptr);
    ~URLDelivery() override;

    static QString socketPath();
    // Sends `url` (possibly empty) to the running instance; true when one took the connection.
    static bool sendToRunningInstance(const QString& url, int timeoutMs = 3000);

    // Listens, taking over a socket that nobody answers on any more; false when another instance
    // listens or the socket cannot be made.
    bool listen();
    void close();
    bool isListening() const { return server_.isListening(); }

    // The account a sender must belong to (this process's; tests change it to see a stranger refused).
    uid_t expectedPeerUid = ::getuid();

signals:
    // A sender's whole URL, once it has closed its end; empty when it sent nothing.
    void urlReceived(const QString& url);

private:
    void acceptConnections();

    QLocalServer server_;
};
