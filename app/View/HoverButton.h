#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "Util/MyUI.h"
#include "kit/Button.h"
#include "kit/ShapeLayer.h"

// The buttons' background fade: every running animation removed, then one from `from` to `to` under
// "bgLayerBackgroundColorAnimation", ease-in-ease-out, final colour held. A null end is left unset.
void fadeButtonBackground(kit::Layer& layer, const QVariant& from, const QVariant& to, int durationMs);

// A text button whose rounded background fades between two looks as the pointer enters and leaves.
// The looks play crossed roles: the normal look gives the background at rest and the title while
// hovered, the hover look the background while hovered and the title at rest. A look given by name
// wins over its record and is looked up again at every transition. Nothing is drawn until the owner
// calls initial() once the button has its title and size; until then hovering only changes the cursor.
class HoverButton : public kit::Button {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);

    QString normalStyle;
    QString hoverStyle;
    std::optional<MyUI> normalStyleUI;
    std::optional<MyUI> hoverStyleUI;
    const std::shared_ptr<kit::ShapeLayer>& bgLayer() const { return bgLayer_; }

    // Build the look from the arguments and return to rest; calling again rebuilds it (the way to
    // restyle after a change of title, size or theme). The background takes its size here only.
    void initial(const MyUI& normalStyle, const MyUI& hoverStyle, qreal radius = 8);
    void initial(const QString& normalStyle, const QString& hoverStyle, qreal radius = 8);

    void mouseEntered();
    void mouseExited();

private:
    void build(const QColor& normalColor, const MyUI& hoverTitle, qreal radius);
    void bgLayerAnimation(bool state);
    QVariant lookColor(const QString& name, const std::optional<MyUI>& record) const;
    std::optional<MyUI> lookTitle(const QString& name, const std::optional<MyUI>& record) const;
    void restyleTitle(const std::optional<MyUI>& style);

    const std::shared_ptr<kit::ShapeLayer> bgLayer_ = kit::ShapeLayer::make();
    bool built_ = false;
};
