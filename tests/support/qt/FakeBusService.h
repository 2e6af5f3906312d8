#pragma once

#include <QDBusMessage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariantList>

#include <functional>
#include <vector>

// A D-Bus service on its own connection and thread, so the code under test can make blocking or
// asynchronous calls to it from the main thread. `answer` turns a call into reply arguments.
class FakeBusService : public QThread {
public:
    using Answer = std::function<QVariantList(const QDBusMessage&)>;

    FakeBusService(QString serviceName, QString path, Answer answer);
    ~FakeBusService() override;

    // False when there is no session bus or the name could not be taken.
    bool startAndWait();
    std::vector<QDBusMessage> calls() const;
    // Emits a signal from the service's path.
    void emitSignal(const QString& interface, const QString& name, const QVariantList& arguments);

protected:
    void run() override;

private:
    QString serviceName_;
    QString path_;
    Answer answer_;
    mutable QMutex mutex_;
    std::vector<QDBusMessage> calls_;
    QString connectionName_;
    bool ready_ = false;
    bool ok_ = false;
};
