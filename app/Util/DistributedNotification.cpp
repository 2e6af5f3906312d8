/*
 * Sends and receives the suite's notifications as D-Bus signals on the session bus through Qt's
 * QDBus. post emits one signal with three string arguments; each Observer connects its slot to
 * every such signal and filters by name and object before calling its handler.
 */
#include "Util/DistributedNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace DistributedNotification {

namespace {
const QString kPath = QStringLiteral("/com/kelvra/DistributedNotification");
const QString kInterface = QStringLiteral("com.kelvra.DistributedNotification");
const QString kMember = QStringLiteral("Post");
}  // namespace

void post(const QString& name, const QString& object, const QString& userInfo) {
    // A signal has no destination, so every session-bus client connected to this path, interface
    // and member receives it.
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kMember);
    // Argument order must match the slot's three QString parameters: name, object, user info.
    message << name << object << userInfo;
    QDBusConnection::sessionBus().send(message);
}

Observer::Observer(QString name, QString object, std::function<void(const QString&)> handler, QObject* parent)
    : QObject(parent), name_(std::move(name)), object_(std::move(object)), handler_(std::move(handler)) {
    // An empty service string accepts the signal from any sender; connected_ records whether the
    // connection was made.
    connected_ = QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, kMember, this,
                                                       SLOT(received(QString, QString, QString)));
}

Observer::~Observer() {
    // Only a connection that succeeded is disconnected.
    if (connected_) {
        QDBusConnection::sessionBus().disconnect(QString(), kPath, kInterface, kMember, this,
                                                 SLOT(received(QString, QString, QString)));
    }
}

void Observer::received(const QString& name, const QString& object, const QString& userInfo) {
    // Both name and object must match exactly, and an empty handler is skipped.
    if (name == name_ && object == object_ && handler_) handler_(userInfo);
}

}  // namespace DistributedNotification
