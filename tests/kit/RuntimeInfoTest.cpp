/*
 * Tests two kit helpers through their public calls: RuntimeInfo's environment switches and process
 * facts, and ViewExtension's widget-tree walking, backing-scale conversion and ambiguous-layout
 * check. Each environment variable is set through testsupport::ScopedEnv, so it exists only within
 * that scope. The ambiguity test toggles a global debug-check flag and turns it back on at the
 * end, so later tests find it enabled.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <sstream>

#include "TempDir.h"
#include "kit/RuntimeInfo.h"
#include "kit/ViewExtension.h"

namespace ve = kit::ViewExtension;

TEST(RuntimeInfo, SwitchesReadYesOrTrueOnly) {
    struct Case {
        std::optional<std::string> value;
        bool fallback;
        bool expected;
    };
    // A missing variable yields the fallback. A present one counts as on only when it reads yes or
    // true after trimming whitespace, in any case. So "1", "" and "yes please" are off even when
    // the fallback is true.
    const std::vector<Case> cases{
        {std::nullopt, true, true},  {std::nullopt, false, false}, {"  YES \n", false, true}, {"True", false, true},
        {"1", true, false},          {"", true, false},            {"yes please", false, false}, {"\tfalse", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<absent>"));
        const char* name = "app.runtime.testSwitch";
        std::optional<testsupport::ScopedEnv> env;
        if (c.value) env.emplace(name, *c.value);
        // Cases with no value read a name that no case sets, so they exercise the fallback path.
        EXPECT_EQ(kit::RuntimeInfo::readSwitch(c.value ? name : "app.runtime.neverSet", c.fallback), c.expected);
    }
}

TEST(RuntimeInfo, SwitchIsReadOnceAndProcessFacts) {
    {
        // This must be the first read of this switch in the process: the check after the scope
        // expects the value seen here to stick once the variable is gone.
        testsupport::ScopedEnv env(kit::RuntimeInfo::Constants::isLoggingEnabled, "1");
        EXPECT_FALSE(kit::RuntimeInfo::isLoggingEnabled());  // present but not yes/true, despite default true
    }
    EXPECT_FALSE(kit::RuntimeInfo::isLoggingEnabled());  // kept after the environment changed

    const auto machine = kit::RuntimeInfo::rawSystemInfo();
    ASSERT_TRUE(machine.has_value());
    EXPECT_FALSE(machine->empty());
    EXPECT_EQ(machine->find('\0'), std::string::npos);
    EXPECT_TRUE(kit::RuntimeInfo::isLocalRun());
    EXPECT_FALSE(kit::RuntimeInfo::serviceName().empty());

    // With logic testing off, isUnderTesting reduces to the UI and playground flags; turning it on
    // must force true.
    kit::RuntimeInfo::setIsUnderLogicTesting(false);
    EXPECT_EQ(kit::RuntimeInfo::isUnderTesting(), kit::RuntimeInfo::isUITesting() || kit::RuntimeInfo::isPlaygroundTesting());
    kit::RuntimeInfo::setIsUnderLogicTesting(true);
    EXPECT_TRUE(kit::RuntimeInfo::isUnderTesting());
}

TEST(ViewExtension, RecursiveSubviewsListsChildrenBeforeGrandchildren) {
    QWidget root;
    auto* first = new QWidget(&root);
    auto* second = new QWidget(&root);
    auto* firstChild = new QWidget(first);
    auto* secondChild = new QWidget(second);
    // Breadth-first order: both direct children, in creation order, come before any grandchild.
    EXPECT_EQ(ve::recursiveSubviews(&root), (QList<QWidget*>{first, second, firstChild, secondChild}));

    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    // The labels start without a parent; addSubviews parents them to secondChild, so root's tree
    // owns them.
    ve::addSubviews(secondChild, {a, b});
    EXPECT_EQ(ve::recursiveSubviews(secondChild), (QList<QWidget*>{a, b}));
    ve::removeSubviews(secondChild);
    EXPECT_TRUE(ve::recursiveSubviews(secondChild).isEmpty());
    // A round trip through backing coordinates must return 12, whatever the widget's scale.
    EXPECT_DOUBLE_EQ(ve::convertToBacking(&root, ve::convertFromBacking(&root, 12)), 12);
}

TEST(ViewExtension, AmbiguityCheckReportsUnmanagedChildrenOfLaidOutWidgets) {
    QWidget root;
    auto* layout = new QHBoxLayout(&root);
    auto* managed = new QLabel("managed");
    layout->addWidget(managed);
    auto* stray = new QLabel("stray", &root);
    stray->setObjectName("stray");

    std::ostringstream out;
    bool failed = false;
    ve::setDebugChecksEnabled(true);
    // Only stray is reported: it is a child of a laid-out widget but the layout does not manage
    // it.
    EXPECT_EQ(ve::ambiguousSubviews(&root), QList<QWidget*>{stray});
    testsupport::ScopedEnv assertSwitch(kit::RuntimeInfo::Constants::shouldAssertOnAmbiguousLayout, "true");
    // True means a check was scheduled. After the 1 ms delay it writes one line per ambiguous
    // widget to out and calls the callback instead of stopping, because the assert switch reads
    // true.
    ASSERT_TRUE(ve::assertOnAmbiguityInSubviewsLayout(&root, std::chrono::milliseconds(1), &out, [&] { failed = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 2000));
    // An rfind at position 0 checks that the output starts with the stray label's line.
    EXPECT_EQ(out.str().rfind("- QLabel \"stray\"", 0), 0u);

    // Nothing ambiguous: prints nothing and does not stop, whatever the switch says.
    layout->addWidget(stray);
    std::ostringstream quiet;
    bool stopped = false;
    ASSERT_TRUE(ve::assertOnAmbiguityInSubviewsLayout(&root, std::chrono::milliseconds(1), &quiet, [&] { stopped = true; }));
    // Waits past the 1 ms delay so that any scheduled check has had time to run.
    QTest::qWait(20);
    EXPECT_TRUE(quiet.str().empty());
    EXPECT_FALSE(stopped);

    // Debug checks off: nothing found and nothing scheduled.
    auto* another = new QLabel("another", &root);
    another->show();
    ve::setDebugChecksEnabled(false);
    EXPECT_TRUE(ve::ambiguousSubviews(&root).isEmpty());
    // With checks disabled, nothing is scheduled and the call returns false.
    EXPECT_FALSE(ve::assertOnAmbiguityInSubviewsLayout(&root, std::chrono::milliseconds(1), &quiet, [&] { stopped = true; }));
    ve::setDebugChecksEnabled(true);
}
