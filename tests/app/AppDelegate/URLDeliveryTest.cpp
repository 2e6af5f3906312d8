/*
 * Checks URLDelivery, which listens on a local socket in the runtime folder for URLs sent by a
 * later start of the program and emits urlReceived for each accepted one. The fixture gives each
 * test a fresh owner-only runtime folder and points XDG_RUNTIME_DIR at it for the test's lifetime;
 * members are built in declaration order, so temp_ must precede runtime_ and runtime_ precede
 * env_. Signals arrive only while the Qt event loop runs, so the tests pump it: pumpUntil stops
 * early on success, while pump always waits its full time to show that nothing arrived.
 */
#include "AppDelegate/URLDelivery.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace {

// A runtime folder of this test's own, so no running instance or other test shares the socket.
class URLDeliveryTest : public ::testing::Test {
protected:
    // Owner-only access, as a runtime folder is expected to have.
    void SetUp() override { ::chmod(runtime_.c_str(), 0700); }
    static void pump(int milliseconds) {
        for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    static bool pumpUntil(const std::function<bool()>& done) {
        for (QDeadlineTimer deadline(5000); !deadline.hasExpired() && !done();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }

    testsupport::TempDir temp_;
    std::string runtime_ = [this] {
        std::filesystem::create_directories(temp_.path() / "run");
        return (temp_.path() / "run").string();
    }();
    testsupport::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_};
};

}  // namespace

TEST_F(URLDeliveryTest, DeliversOneUrlPerConnectionOnlyFromThisAccountAndWithinFourKilobytes) {
    URLDelivery delivery;
    ASSERT_TRUE(delivery.listen());
    EXPECT_EQ(URLDelivery::socketPath(), QString::fromStdString(runtime_) + "/com.kelvra.KelvraZadiror.url");
    struct stat status {};
    ASSERT_EQ(::stat(URLDelivery::socketPath().toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u) << "only the owner may connect";

    std::vector<QString> received;
    QObject::connect(&delivery, &URLDelivery::urlReceived, [&](const QString& url) { received.push_back(url); });

    struct Case {
        const char* name;
        QString url;
        bool strangerSends;
        std::optional<QString> delivered;
    };
    const Case cases[] = {
        {"a URL", "kelvra://run?vantorscan", false, QString("kelvra://run?vantorscan")},
        {"nothing", "", false, QString()},
        {"4 KiB exactly", "kelvra://run?" + QString(4096 - 13, 'a'), false, "kelvra://run?" + QString(4096 - 13, 'a')},
        {"a stranger", "kelvra://run?vantorscan", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        // Expecting another account's uid makes the connection look foreign: the send still
        // succeeds, but nothing may be delivered.
        delivery.expectedPeerUid = c.strangerSends ? ::getuid() + 1 : ::getuid();
        ASSERT_TRUE(URLDelivery::sendToRunningInstance(c.url));
        if (c.delivered) {
            ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
            EXPECT_EQ(received, std::vector<QString>{*c.delivered});
        } else {
            // With nothing to wait for, a fixed pump gives a wrongly delivered URL time to show.
            pump(300);
            EXPECT_TRUE(received.empty());
        }
    }

    // More than 4 KiB written straight to the socket is refused, not cut.
    received.clear();
    delivery.expectedPeerUid = ::getuid();
    // A raw socket bypasses sendToRunningInstance to write 13 + 4200 = 4213 bytes, past the limit.
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(raw, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = URLDelivery::socketPath().toLocal8Bit();
    // address was zeroed above, so the copied path stays terminated as long as it is shorter than
    // sun_path.
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray tooLong = "kelvra://run?" + QByteArray(4200, 'b');
    EXPECT_EQ(::write(raw, tooLong.constData(), static_cast<size_t>(tooLong.size())), tooLong.size());
    ::close(raw);
    pump(300);
    EXPECT_TRUE(received.empty());
}

TEST_F(URLDeliveryTest, ALaterInstanceYieldsToAListeningOneAndAStaleSocketIsTakenOver) {
    // With no listener the send reports failure.
    EXPECT_FALSE(URLDelivery::sendToRunningInstance("kelvra://", 200)) << "nobody listens yet";
    {
        URLDelivery first;
        ASSERT_TRUE(first.listen());
        URLDelivery second;
        // A second instance cannot listen while the first does, so it has to yield to it.
        EXPECT_FALSE(second.listen());
        EXPECT_TRUE(first.isListening());
        first.close();
        EXPECT_FALSE(QFile::exists(URLDelivery::socketPath())) << "closing removes the socket";
    }

    // A socket file left by an instance that died.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = URLDelivery::socketPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(URLDelivery::socketPath()));
    URLDelivery taker;
    // listen takes over the stale file, and URLs sent afterwards reach the new listener.
    EXPECT_TRUE(taker.listen());
    std::vector<QString> received;
    QObject::connect(&taker, &URLDelivery::urlReceived, [&](const QString& url) { received.push_back(url); });
    ASSERT_TRUE(URLDelivery::sendToRunningInstance("kelvra://run?vantorscan"));
    ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), "kelvra://run?vantorscan");
}
