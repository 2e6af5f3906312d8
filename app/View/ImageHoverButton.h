#pragma once

#include <QString>

#include "kit/Builder.h"
#include "kit/Button.h"

// An image-only button showing one bundle image at rest and another under the pointer. Outside the
// light mode the names take "Dark"; the mode is read again at every change.
class ImageHoverButton : public kit::Button, public kit::Awakable {
    Q_OBJECT
public:
    explicit ImageHoverButton(QWidget* parent = nullptr);

    QString normalImage;
    QString hoverImage;

    void initial(const QString& normalImage, const QString& hoverImage);
    void awakeFromNib() override {}

    void mouseEntered();
    void mouseExited();

private:
    void show(const QString& name);
};
