/*
 * Table tests for the form's helpers that need no window: the blank-text check, the email pattern
 * and the choice of crash report. The crash-report test passes a listing and a lookup into a map
 * of creation times instead of touching the file system.
 */
#include "Controller/OtherControllers/FeedbackViewController.h"
#include "Util/StringExtension.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <map>

using platform::foundation::FileTime;

TEST(FeedbackText, BlankMeansOnlyWhiteSpaceAndLineEnds) {
    struct Case {
        QString text;
        bool blank;
    };
    // ASCII whitespace and Unicode spaces and line separators count as blank; a zero-width space
    // does not, nor does any visible character.
    for (const auto& c : std::vector<Case>{{QString(), true},
                                           {QStringLiteral(" \t\r\n"), true},
                                           {QString::fromUtf16(u"\u00a0\u2003\u2028\u0085\u3000"), true},
                                           {QStringLiteral("  a  "), false},
                                           {QStringLiteral("\n.\n"), false},
                                           {QString::fromUtf16(u"\u200b"), false}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isBlank(c.text), c.blank);
    }
}

TEST(FeedbackText, EmailPatternTable) {
    struct Case {
        const char* address;
        bool valid;
    };
    // Valid addresses have a name with no leading dot and no dot just before the at sign, then two
    // or three labels without hyphens and not a one-letter ending; a trailing blank fails.
    for (const auto& c : std::vector<Case>{
             {"a@b.cc", true},                     // one-letter name, one-word domain, two-letter ending
             {"first.last-x_y@example.com", true},  // hyphens, underscores and dots inside the name
             {"me@mail.example.org", true},         // three labels after "@"
             {"me@a.b.c.org", false},               // four labels
             {"a@b.c", false},                      // one-letter ending
             {"me@my-site.com", false},             // hyphen after "@"
             {".me@site.com", false},               // leading dot
             {"me.@site.com", false},               // dot right before "@"
             {"me@site.com ", false},               // a trailing blank
             {"   ", false},
             {"", false},
             {"me@site", false},
             {"\xc3\xa9@b.cc", true},  // ICU's word characters are Unicode-aware
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(FeedbackViewController::validateText(QString::fromUtf8(c.address)), c.valid);
    }
}

TEST(FeedbackText, TheOldestMatchingReportIsChosenAndTheFirstListedOnATie) {
    using std::chrono::milliseconds;
    // times is shared by all cases, and each path's time is written before the choice runs, so
    // every lookup finds the value set for the case.
    std::map<QString, FileTime> times;
    const auto at = [](long long ms) { return FileTime(milliseconds(ms)); };
    const auto dateOf = [&times](const QString& path) { return times.at(path); };
    struct Case {
        const char* name;
        std::vector<std::pair<QString, long long>> entries;  // listing order, creation time in ms
        QString chosen;
    };
    // In the tie case, 7900 and 7100 ms both fall in second 7, so the entry listed first wins
    // despite its later milliseconds; a time of 0 ms counts as oldest.
    for (const auto& c : std::vector<Case>{
             {"none", {}, QString()},
             {"no match", {{"/r/Other.crash", 1000}, {"/r/kelvra.crash", 1000}}, QString()},
             {"one, whatever its date", {{"/r/Other.crash", 1}, {"/r/Kelvra_1.crash", 9000000}}, "/r/Kelvra_1.crash"},
             {"three dates",
              {{"/r/Kelvra_b.crash", 5000}, {"/r/Kelvra_a.crash", 2000}, {"/r/Kelvra_c.crash", 9000}},
              "/r/Kelvra_a.crash"},
             {"same second: first listed",
              {{"/r/Kelvra_late.crash", 7900}, {"/r/Kelvra_early.crash", 7100}},
              "/r/Kelvra_late.crash"},
             {"unreadable dates count as 1970",
              {{"/r/Kelvra_x.crash", 5000}, {"/r/Kelvra_y.crash", 0}},
              "/r/Kelvra_y.crash"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<QString> entries;
        for (const auto& [path, ms] : c.entries) {
            entries.push_back(path);
            times[path] = at(ms);
        }
        EXPECT_EQ(FeedbackViewController::chooseCrashReport(entries, dateOf), c.chosen);
    }
}
