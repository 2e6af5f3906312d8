// running-browsers
// Prints this user's running browsers as the privacy feature sees them, one per line, by rising PID:
// pid<TAB>bundle id<TAB>regular|other<TAB>name ("Browser" when the desktop entry gives none).
#include <QApplication>

#include <unistd.h>

#include <cstdio>

#include "kit/RunningApplication.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const auto& browser :
         kit::RunningApplication::scan(kit::RunningApplication::browserPrograms(), "/proc", ::getuid(), "")) {
        const bool regular = browser->activationPolicy == kit::RunningApplication::ActivationPolicy::regular;
        const QString name = browser->localizedName.isEmpty() ? QStringLiteral("Browser") : browser->localizedName;
        std::printf("%d\t%s\t%s\t%s\n", static_cast<int>(browser->processIdentifier),
                    browser->bundleIdentifier.toUtf8().constData(), regular ? "regular" : "other",
                    name.toUtf8().constData());
    }
    return 0;
}
