/*
 * Runs a fake D-Bus service on its own thread over a private, named session-bus connection. run()
 * connects, takes the service name and registers a catch-all virtual object at the path, publishes
 * the outcome in ok_ and ready_, and then runs an event loop. Each incoming message is recorded
 * under the mutex and answered with the arguments that the answer callback gives. startAndWait()
 * blocks until run() has published its outcome. The destructor stops the loop before it drops the
 * connection.
 */
#include "FakeBusService.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTest>

namespace {

// Passes every message that reaches the registered path to the callback and reports it as handled;
// it offers no introspection data.
class Handler : public QDBusVirtualObject {
public:
    explicit Handler(std::function<void(const QDBusMessage&, const QDBusConnection&)> handle) : handle_(std::move(handle)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        handle_(message, connection);
        return true;
    }

private:
    std::function<void(const QDBusMessage&, const QDBusConnection&)> handle_;
};

}  // namespace

FakeBusService::FakeBusService(QString serviceName, QString path, Answer answer)
    : serviceName_(std::move(serviceName)), path_(std::move(path)), answer_(std::move(answer)) {
    connectionName_ = QStringLiteral("fake-") + serviceName_;
}

FakeBusService::~FakeBusService() {
    // Quitting and waiting first lets run() unregister the object and the name before the
    // connection is dropped here.
    quit();
    wait();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeBusService::startAndWait() {
    start();
    (void)QTest::qWaitFor([this] {
        QMutexLocker lock(&mutex_);
        return ready_;
    }, 5000);
    QMutexLocker lock(&mutex_);
    return ok_;
}

std::vector<QDBusMessage> FakeBusService::calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
}

void FakeBusService::emitSignal(const QString& interface, const QString& name, const QVariantList& arguments) {
    auto message = QDBusMessage::createSignal(path_, interface, name);
    message.setArguments(arguments);
    // This looks up the connection that run() opened under connectionName_, so the signal comes
    // from the service's own bus name.
    QDBusConnection(connectionName_).send(message);
}

void FakeBusService::run() {
    auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    Handler handler([this](const QDBusMessage& message, const QDBusConnection& bus) {
        {
            QMutexLocker lock(&mutex_);
            calls_.push_back(message);
        }
        // The reply is built after the lock is released; answer_ runs on the service thread, not
        // the caller's.
        bus.send(message.createReply(answer_(message)));
    });
    const bool ok = connection.isConnected() && connection.registerService(serviceName_) &&
                    connection.registerVirtualObject(path_, &handler);
    {
        QMutexLocker lock(&mutex_);
        ok_ = ok;
        ready_ = true;
    }
    if (ok) {
        // The event loop starts only after registration succeeds; otherwise run() falls straight
        // through and the thread ends.
        exec();
    }
    // Unregistering happens before the stack-held handler goes out of scope at the end of run().
    connection.unregisterObject(path_);
    connection.unregisterService(serviceName_);
}
