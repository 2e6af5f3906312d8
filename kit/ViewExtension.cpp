/*
 * Gathers widget-tree helpers: adding and deleting child widgets, converting between points and
 * pixels, and dumping a subtree as text. It also checks for visible widgets that sit in a laid-out
 * parent but are not placed by its layout. The dump and trace functions both use describe() for
 * one line per widget. The check is gated by a process-wide flag, on until
 * setDebugChecksEnabled(false), and runs deferred on the event loop.
 */
#include "kit/ViewExtension.h"

#include <QLayout>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "kit/RuntimeInfo.h"

namespace kit::ViewExtension {

namespace {

bool& debugChecks() {
    static bool enabled = true;
    return enabled;
}

QList<QWidget*> directChildren(const QWidget* view) {
    // A null view yields an empty list, and only immediate child widgets are returned.
    return view ? view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget*>();
}

QString describe(const QWidget* w) {
    const QRect g = w->geometry();
    // Produces lines such as QLabel "name" (10, 5, 80 x 20) hidden. The suffix appears when the
    // widget would stay invisible with its parent shown, and a top-level widget is tested against
    // itself.
    return QStringLiteral("%1 \"%2\" (%3, %4, %5 x %6)%7")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(w->isVisibleTo(w->parentWidget() ? w->parentWidget() : w) ? QString() : QStringLiteral(" hidden"));
}

bool managedByParentLayout(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (!parent || !parent->layout()) {
        return false;
    }
    return parent->layout()->indexOf(const_cast<QWidget*>(w)) >= 0 ||
           [&] {
               // Nested layouts of the parent also manage widgets.
               for (auto* child : parent->layout()->findChildren<QLayout*>()) {
                   if (child->indexOf(const_cast<QWidget*>(w)) >= 0) return true;
               }
               return false;
           }();
}

void describeTree(const QWidget* view, int depth, QString& out) {
    out += QString(depth * 2, QLatin1Char(' ')) + describe(view) + QLatin1Char('\n');
    for (auto* child : directChildren(view)) {
        describeTree(child, depth + 1, out);
    }
}

}  // namespace

// With a device pixel ratio of 2, 200 backing pixels are 100 points, and convertToBacking maps
// them back.
qreal convertFromBacking(const QWidget* view, qreal pixels) { return pixels / view->devicePixelRatioF(); }

qreal convertToBacking(const QWidget* view, qreal points) { return points * view->devicePixelRatioF(); }

void addSubviews(QWidget* parent, std::initializer_list<QWidget*> views) { addSubviews(parent, QList<QWidget*>(views)); }

void addSubviews(QWidget* parent, const QList<QWidget*>& views) {
    for (auto* view : views) {
        if (view && view != parent) {
            // setParent leaves a widget hidden, so each one is shown. Null entries and the parent
            // itself are skipped.
            view->setParent(parent);
            view->show();
        }
    }
}

void removeSubviews(QWidget* parent) {
    // Every direct child is hidden, detached and deleted, so callers must not keep pointers to
    // them.
    for (auto* child : directChildren(parent)) {
        child->hide();
        child->setParent(nullptr);
        delete child;
    }
}

QList<QWidget*> recursiveSubviews(const QWidget* view) {
    const QList<QWidget*> direct = directChildren(view);
    // All direct children come first, then each child's whole subtree in turn.
    QList<QWidget*> all = direct;
    for (auto* child : direct) {
        all += recursiveSubviews(child);
    }
    return all;
}

QString subtreeDescription(const QWidget* view) {
    QString out;
    if (view) describeTree(view, 0, out);
    return out;
}

QString layoutTrace(const QWidget* view) {
    QString out;
    if (!view) return out;
    // The view itself comes first, then every descendant. The policy numbers are
    // QSizePolicy::Policy values, and "managed" marks widgets that a layout places.
    QList<QWidget*> widgets{const_cast<QWidget*>(view)};
    widgets += recursiveSubviews(view);
    for (auto* w : widgets) {
        const QSize hint = w->sizeHint();
        out += QStringLiteral("%1 hint %2 x %3 policy %4/%5%6\n")
                   .arg(describe(w))
                   .arg(hint.width())
                   .arg(hint.height())
                   .arg(static_cast<int>(w->sizePolicy().horizontalPolicy()))
                   .arg(static_cast<int>(w->sizePolicy().verticalPolicy()))
                   .arg(managedByParentLayout(w) ? QStringLiteral(" managed") : QString());
    }
    return out;
}

void dump(const QWidget* view, std::ostream& out) { out << subtreeDescription(view).toStdString() << '\n'; }

void layoutTrace(const QWidget* view, std::ostream& out) { out << layoutTrace(view).toStdString() << '\n'; }

void setDebugChecksEnabled(bool enabled) { debugChecks() = enabled; }

bool debugChecksEnabled() { return debugChecks(); }

QList<QWidget*> ambiguousSubviews(const QWidget* view) {
    QList<QWidget*> found;
    if (!debugChecks()) {
        return found;
    }
    for (auto* w : recursiveSubviews(view)) {
        const QWidget* parent = w->parentWidget();
        // Keeps visible, non-window widgets whose parent has a layout that does not place them, so
        // that layout never sets their geometry.
        if (parent && parent->layout() && !w->isWindow() && w->isVisibleTo(parent) && !managedByParentLayout(w)) {
            found << w;
        }
    }
    return found;
}

bool assertOnAmbiguityInSubviewsLayout(QWidget* view, std::chrono::milliseconds delay, std::ostream* out,
                                       std::function<void()> fail) {
    if (!debugChecks() || !view) {
        return false;
    }
    QPointer<QWidget> guard(view);
    // Tying the timer to the view stops it firing once the view is gone, and the guard checks this
    // too. The check runs after `delay`, so any layout done in the meantime counts.
    QTimer::singleShot(static_cast<int>(delay.count()), view, [guard, out, fail] {
        if (!guard) return;
        std::ostream& stream = out ? *out : std::cout;
        const auto ambiguous = ambiguousSubviews(guard);
        for (auto* w : ambiguous) {
            stream << "- " << describe(w).toStdString() << '\n';
            layoutTrace(w, stream);
        }
        // The listing is printed whenever anything is found. Failing happens only where
        // RuntimeInfo asks for it, through `fail` when one is given, otherwise by aborting.
        if (RuntimeInfo::shouldAssertOnAmbiguousLayout() && !ambiguous.isEmpty()) {
            if (fail) {
                fail();
            } else {
                std::fputs("Assertion failed\n", stderr);
                std::abort();
            }
        }
    });
    // True means a check was scheduled, not that the layout passed.
    return true;
}

}  // namespace kit::ViewExtension
