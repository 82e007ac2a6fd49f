#include "SkinStyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>

SkinStyle::SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QRect SkinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl subControl, const QWidget* widget) const {
    const QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control != CC_GroupBox || subControl != SC_GroupBoxFrame) return rect;
    // The frame's top line at the middle of the title.
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (group == nullptr || group->text.isEmpty()) return rect;
    const int middle = QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget).center().y();
    return QRect(QPoint(rect.left(), middle), rect.bottomRight());
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // The focus shows from the first moment, not only once the keyboard has moved it: Fusion draws a
    // button's focus outline and the focus frame of check boxes, radio buttons and tool buttons only
    // for a window marked by a keyboard focus change.
    // The focus shows from the first moment, not only once the keyboard has moved it: Fusion draws the
    // focus frame of check boxes, radio buttons and tool buttons only for a window marked by a
    // keyboard focus change.
    if (element == PE_FrameFocusRect && option->state.testFlag(State_HasFocus) &&
        !option->state.testFlag(State_KeyboardFocusChange)) {
        if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
            QStyleOptionFocusRect shown = *focus;
            shown.state |= State_KeyboardFocusChange;
            return drawPrimitive(element, &shown, painter, widget);
        }
    }
    if (element == PE_FrameGroupBox) {
        // Etched: a mid-grey line with a white one inside.
        painter->save();
        const QRect r = option->rect.adjusted(0, 0, -1, -1);
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawRect(r.adjusted(1, 1, 0, 0));
        painter->restore();
        return;
    }
    if (element == PE_Frame && qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
        painter->save();
        painter->fillRect(option->rect, option->palette.color(QPalette::Base));
        painter->setPen(option->palette.color(QPalette::Mid).darker(110));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion shows a push button's focus only as the outline it also gives the default button; the
    // button with the focus gets a dotted frame inside as well, in the colour of its text.
    if (element != CE_PushButton || !option->state.testFlag(State_HasFocus)) return;
    const QRect inside = subElementRect(SE_PushButtonFocusRect, option, widget).adjusted(1, 1, -1, -1);
    painter->save();
    QPen dotted(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine);
    painter->setPen(dotted);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(inside.adjusted(0, 0, -1, -1));
    painter->restore();
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || group == nullptr || group->text.isEmpty())
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    // The outline first, then the title on the window's colour over its top line.
    QStyleOptionGroupBox frame = *group;
    frame.subControls &= ~SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(control, &frame, painter, widget);
    const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    painter->fillRect(label.adjusted(-2, 0, 2, 0), option->palette.color(QPalette::Window));
    QStyleOptionGroupBox title = *group;
    title.subControls = group->subControls & (SC_GroupBoxLabel | SC_GroupBoxCheckBox);
    QProxyStyle::drawComplexControl(control, &title, painter, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractItemView*>(widget) != nullptr) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
