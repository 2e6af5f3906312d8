#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "kit/Builder.h"



namespace kit {

// Base of a list cell: a view with outlets, made by a registered factory and reused from a pool
// by identifier. awakeFromNib() runs when it is built and again each time it is handed out again.
class TableCellView : public QWidget, public Awakable {
    Q_OBJECT
public:
    explicit TableCellView(QWidget* parent = nullptr);

    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }
    const QVariant& objectValue() const { return objectValue_; }
    void setObjectValue(const QVariant& value) { objectValue_ = value; }

    // Optional outlets every cell has.
    QLabel* textField() const { return textField_; }
    void setTextField(QLabel* field) { textField_ = field; }
    QWidget* imageView() const { return imageView_; }
    void setImageView(QWidget* view) { imageView_ = view; }

    void awakeFromNib() override {}

private:
    QString identifier_;
    QVariant objectValue_;
    QPointer<QLabel> textField_;
    QPointer<QWidget> imageView_;
};

// The view behind one row: draws the row's background and, when selected, its selection; holds the
// row's cells. Unselected rows draw nothing (the list's background shows through).
class TableRowView : public QWidget {
    Q_OBJECT
public:
    explicit TableRowView(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isGroupRowStyle() const { return groupRowStyle_; }
    void setGroupRowStyle(bool group) { groupRowStyle_ = group; }
    int row() const { return row_; }

    // A row view released by the list may stand in for a fresh one the model made for another row,
    // so scrolling builds no row views: it answers true after taking on everything `fresh` was given.
    // Only a plain TableRowView stands in by default; a subclass with state of its own opts in.
    virtual bool takeLookOf(const TableRowView& fresh);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Default: the palette's highlight over `dirty` when selected, nothing otherwise.
    virtual void draw(QPainter& painter, const QRect& dirty);

private:
    friend class RowListView;
    bool selected_ = false;
    bool groupRowStyle_ = false;
    int row_ = -1;
};

struct TableColumn {
    QString identifier;
    int width = 100;
    int minWidth = 10;
    bool hidden = false;
};

}  // namespace kit
