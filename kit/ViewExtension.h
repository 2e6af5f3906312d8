#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <iosfwd>

namespace kit {

// Conveniences every widget gains, and developer diagnostics of the widget tree.
namespace ViewExtension {

// Lengths between device pixels and points (the screen's device pixel ratio).
qreal convertFromBacking(const QWidget* view, qreal pixels);
qreal convertToBacking(const QWidget* view, qreal points);

// Adds the views as children, in order, shown when the parent is.
void addSubviews(QWidget* parent, std::initializer_list<QWidget*> views);
void addSubviews(QWidget* parent, const QList<QWidget*>& views);
// Takes every child widget out of `parent` and deletes it.
void removeSubviews(QWidget* parent);
// The direct child widgets in order, then, for each of them in order, its own recursiveSubviews.
QList<QWidget*> recursiveSubviews(const QWidget* view);

// One line per widget of the subtree: class, object name, geometry, visibility, indented by depth.
QString subtreeDescription(const QWidget* view);
// One line per widget: its size hint, size policy and whether its parent's layout manages it.
QString layoutTrace(const QWidget* view);
void dump(const QWidget* view, std::ostream& out);
void layoutTrace(const QWidget* view, std::ostream& out);

// The debug-build switch of the layout checks (on by default).
void setDebugChecksEnabled(bool enabled);
bool debugChecksEnabled();

// Qt's layouts resolve every geometry they manage, so the mistake that leaves a position undecided
// is a visible child of a laid-out widget that its layout does not manage: it keeps whatever
// position it had and overlaps the managed ones. Those children, in recursiveSubviews order; empty
// when debug checks are off.
QList<QWidget*> ambiguousSubviews(const QWidget* view);

// After `delay` (on the event loop), writes "- " and the description of each ambiguous subview, then
// its layout trace, to `out`; when the switch app.runtime.shouldAssertOnAmbiguousLayout is on and
// something was found, calls `fail` (default: abort with "Assertion failed"). With debug checks off,
// nothing is scheduled. Returns whether a check was scheduled.
bool assertOnAmbiguityInSubviewsLayout(QWidget* view,
                                       std::chrono::milliseconds delay = std::chrono::milliseconds(500),
                                       std::ostream* out = nullptr, std::function<void()> fail = {});

}  // namespace ViewExtension

}  // namespace kit
