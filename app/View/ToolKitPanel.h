#pragma once

#include "kit/TextField.h"
#include "kit/View.h"

#include <QPointer>
#include <QString>

#include <functional>

class QEvent;

// A card of the toolkit page: under the pointer its background fades to the highlight colour and its
// two labels take their highlight styles; a press calls `clickEvent`. The card only restyles whatever
// text its labels hold. Colours and fonts are style names, looked up in the look of the moment.
// Main thread only.
class ToolKitPanel : public kit::View {
    Q_OBJECT
public:
    struct TextStyle {
        QString font;
        QString color;
    };

    explicit ToolKitPanel(QWidget* parent = nullptr);

    QString name;
    QString normalColor = QStringLiteral("CardBackgroundColor");
    QString hoverColor = QStringLiteral("MainTextHoverColor");
    TextStyle normalTitleStyle{QStringLiteral("Font#20"), QStringLiteral("SecondaryTextColor")};
    TextStyle hoverTitleStyle{QStringLiteral("Font#20"), QStringLiteral("WhiteColor")};
    TextStyle normalDescriptionStyle{QStringLiteral("Font#14"), QStringLiteral("MainTextColor")};
    TextStyle hoverDescriptionStyle{QStringLiteral("Font#14"), QStringLiteral("WhiteColor")};
    std::function<void(ToolKitPanel*)> clickEvent;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::TextField> descriptionLabel;
    // Length of the background fade.
    int hoverDurationMs = 100;

    void initial(const QString& name, kit::TextField* titleLabel, kit::TextField* descriptionLabel, qreal radius,
                 std::function<void(ToolKitPanel*)> clickEvent);
    void initial(const QString& name, kit::TextField* titleLabel, kit::TextField* descriptionLabel) {
        initial(name, titleLabel, descriptionLabel, 8, {});
    }

    void mouseEntered();
    void mouseExited();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void draw(QPainter& painter, const QRect& dirty) override;

private:
    void bgLayerAnimation(bool state);
    void hoverLabel(bool state);
};
