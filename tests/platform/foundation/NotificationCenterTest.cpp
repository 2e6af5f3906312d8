/*
 * Tests NotificationCenter. addObserver registers a handler for a name and an optional sender and
 * returns a token. post calls the matching handlers synchronously, in registration order and on
 * the posting thread. removeObserver stops a handler even during a post already in progress. An
 * empty name or a null sender matches anything.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/NotificationCenter.h"

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSender) {
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<std::string> seen;
    // For each post, handlers run in registration order: the any-sender handler, then the
    // sender-only one when the sender is &sender, then the catch-all.
    center.addObserver("changeTheme", nullptr, [&](const Notification& n) { seen.push_back("any:" + n.name); });
    center.addObserver("changeTheme", &sender, [&](const Notification&) { seen.push_back("sender"); });
    center.addObserver("", nullptr, [&](const Notification& n) { seen.push_back("all:" + n.name); });

    center.post("changeTheme", &other);
    center.post("changeTheme", &sender, {{"theme", std::string("Dark")}});
    center.post("changeLanguage");
    EXPECT_EQ(seen, (std::vector<std::string>{"any:changeTheme", "all:changeTheme", "any:changeTheme", "sender",
                                              "all:changeTheme", "all:changeLanguage"}));
}

TEST(NotificationCenter, CarriesUserInfoAndRunsOnThePostingThread) {
    NotificationCenter center;
    std::thread::id where;
    std::string theme;
    center.addObserver("changeTheme", nullptr, [&](const Notification& n) {
        where = std::this_thread::get_id();
        theme = std::any_cast<std::string>(n.userInfo.at("theme"));
    });
    // The handler runs inside post, so it records the poster's thread id; userInfo values are
    // std::any and must be cast back.
    std::thread poster([&] { center.post("changeTheme", nullptr, {{"theme", std::string("Dark")}}); });
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(where, posterId);
    EXPECT_EQ(theme, "Dark");
}

TEST(NotificationCenter, RemovedObserversAreNotCalledEvenMidPost) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token second = 0;
    // second is captured by reference and assigned once addObserver returns, so it holds the real
    // token by the first post. Removing it inside this handler must keep it from running in that
    // same post.
    center.addObserver("n", nullptr, [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, HandlersMayPostAndAddWithoutDeadlock) {
    NotificationCenter center;
    int inner = 0;
    center.addObserver("outer", nullptr, [&](const Notification&) {
        center.addObserver("inner", nullptr, [&](const Notification&) { ++inner; });
        // Adding and posting from inside a handler must neither deadlock nor be lost, and the new
        // observer is called at once.
        center.post("inner");
    });
    center.post("outer");
    EXPECT_EQ(inner, 1);
    // default_ returns one shared instance.
    EXPECT_EQ(&NotificationCenter::default_(), &NotificationCenter::default_());
}
