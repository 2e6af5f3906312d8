#include "AppDelegate/URLDelivery.h"

#include "Util/LogService.h"

#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>

#include <memory>

namespace {

constexpr const char* kSocketName = "com.kelvra.KelvraZadiror.url";

// The account of the process at the other end of a local socket; -1 when it cannot be told.
long long peerUid(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return -1;
    }
    return credentials.uid;
}

}  // namespace

URLDelivery::URLDelivery(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    connect(&server_, &QLocalServer::newConnection, this, [this] { acceptConnections(); });
}

URLDelivery::~URLDelivery() {
    close();
}

QString URLDelivery::socketPath() {
    // Qt's runtime location is $XDG_RUNTIME_DIR, or a folder of its own made for this user only.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           QString::fromLatin1(kSocketName);
}

bool URLDelivery::sendToRunningInstance(const QString& url, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(), QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    const QByteArray bytes = url.toUtf8();
    if (bytes.size() <= maxURLBytes) {
        socket.write(bytes);
        socket.waitForBytesWritten(timeoutMs);
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return true;
}

bool URLDelivery::listen() {
    if (server_.isListening()) {
        return true;
    }
    const QString path = socketPath();
    // Listening replaces whatever file lies at the path, so a live instance must be asked first.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return false;
    }
    // Nobody answers: a socket left by an instance that ended without closing it, or none at all.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        LOG_ERROR("URL socket cannot listen at {}: {}", path.toStdString(), server_.errorString().toStdString());
        return false;
    }
    return true;
}

void URLDelivery::close() {
    if (server_.isListening()) {
        server_.close();
    }
}

void URLDelivery::acceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        const long long uid = peerUid(socket->socketDescriptor());
        if (uid != static_cast<long long>(expectedPeerUid)) {
            LOG_ERROR("URL sender refused: uid {}", uid);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guarded(socket);
        const auto read = [buffer, guarded] {
            if (!guarded) return false;
            buffer->append(guarded->readAll());
            if (buffer->size() > maxURLBytes) {
                LOG_ERROR("URL sender refused: more than {} bytes", maxURLBytes);
                guarded->abort();
                return false;
            }
            return true;
        };
        connect(socket, &QLocalSocket::readyRead, this, [read] { read(); });
        connect(socket, &QLocalSocket::disconnected, this, [this, read, buffer, guarded] {
            if (read()) {
                emit urlReceived(QString::fromUtf8(*buffer));
            }
            if (guarded) guarded->deleteLater();
        });
        if (socket->state() == QLocalSocket::UnconnectedState) {
            // The sender was done before the connection was taken.
            if (read()) emit urlReceived(QString::fromUtf8(*buffer));
            socket->deleteLater();
        }
    }
}
