#pragma once

#include "kit/OutlineView.h"

// The detail lists' outline: its own disclosure arrows (bundle images "RightArrow" and "DownArrow")
// and first-column cells that reach further to the left.
class MyOutlineView : public kit::OutlineView {
    Q_OBJECT
public:
    explicit MyOutlineView(QWidget* parent = nullptr);

    const int outlineCellWidth = 11;     // how far column 0's cells are pulled to the left
    const int outlineMinLeftMargin = 6;  // left margin the pull leaves where it can

    QRect frameOfCell(int column, int row) const override;
    QWidget* makeView(const QString& identifier, const void* owner) override;

    // The pull applied to the list's own frame of a cell.
    QRect pulledFrame(const QRect& base, int column) const;
};
