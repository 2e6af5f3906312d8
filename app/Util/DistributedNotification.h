#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Notifications between the suite's programs of one login session: a session-bus signal
// (path /com/kelvra/DistributedNotification, interface com.kelvra.DistributedNotification, member
// Post) carrying a name, an object and a user-info text.
namespace DistributedNotification {

void post(const QString& name, const QString& object, const QString& userInfo = QString());

// Calls `handler` on the main thread for every notification whose name and object equal the given
// ones exactly. Stops observing when destroyed.
class Observer : public QObject {
    Q_OBJECT
public:
    Observer(QString name, QString object, std::function<void(const QString& userInfo)> handler,
             QObject* parent = nullptr);
    ~Observer() override;
    bool isConnected() const { return connected_; }

private slots:
    void received(const QString& name, const QString& object, const QString& userInfo);

private:
    QString name_;
    QString object_;
    std::function<void(const QString&)> handler_;
    bool connected_ = false;
};

}  // namespace DistributedNotification
