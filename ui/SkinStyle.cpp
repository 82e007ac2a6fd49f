#include "SkinStyle.h"

#include "DevicePixels.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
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
    // The focus frame of check boxes, radio buttons, tool buttons and a list's current row: dotted,
    // in the colour of the text, in whole device pixels, as push buttons show it. It shows from the
    // first moment, not only once the keyboard has moved the focus (Fusion's own waits for that).
    if (element == PE_FrameFocusRect) {
        if (!option->state.testFlag(State_HasFocus)) return;
        const QPalette::ColorRole text = qobject_cast<const QAbstractItemView*>(widget) != nullptr &&
                                                 option->state.testFlag(State_Selected)
                                             ? QPalette::HighlightedText
                                             : QPalette::WindowText;
        DevicePixels::drawDottedOutline(*painter, QRectF(option->rect), option->palette.color(text));
        return;
    }
    if (element == PE_FrameGroupBox) {
        // Etched: a mid-grey line with a white one inside, in whole device pixels (DevicePixels).
        const int line = DevicePixels::lineWidth(*painter);
        const QRect device = DevicePixels::inside(*painter, QRectF(option->rect));
        DevicePixels::drawDeviceOutline(*painter, device.adjusted(0, 0, -line, -line),
                                        option->palette.color(QPalette::Mid));
        DevicePixels::drawDeviceOutline(*painter, device.adjusted(line, line, 0, 0),
                                        option->palette.color(QPalette::Light));
        return;
    }
    if (element == PE_Frame && qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
        // The outer of the frame's two pixels; in the highlight colour while the view has the focus, so
        // that an empty list shows it too.
        painter->fillRect(option->rect, option->palette.color(QPalette::Base));
        const bool focused = option->state.testFlag(State_HasFocus);
        DevicePixels::drawOutline(*painter, QRectF(option->rect),
                                  focused ? option->palette.color(QPalette::Highlight)
                                          : option->palette.color(QPalette::Mid).darker(110));
        if (focused)
            DevicePixels::drawOutline(*painter, QRectF(option->rect),
                                      option->palette.color(QPalette::Highlight), 1);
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
    DevicePixels::drawDottedOutline(*painter, QRectF(inside), option->palette.color(QPalette::ButtonText));
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    // A drop-down list shows the focus from the first moment too: Fusion outlines it in the highlight
    // colour only once the keyboard has moved the focus.
    if (control == CC_ComboBox && option->state.testFlag(State_HasFocus) &&
        !option->state.testFlag(State_KeyboardFocusChange)) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox shown = *combo;
            shown.state |= State_KeyboardFocusChange;
            return drawComplexControl(control, &shown, painter, widget);
        }
    }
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

void SkinStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A list view's frame shows the focus: it is drawn again when the focus comes or goes.
    if (qobject_cast<QAbstractItemView*>(widget) != nullptr) widget->installEventFilter(this);
}

void SkinStyle::unpolish(QWidget* widget) {
    if (qobject_cast<QAbstractItemView*>(widget) != nullptr) widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool SkinStyle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* view = qobject_cast<QAbstractItemView*>(watched)) view->update();
    }
    return QProxyStyle::eventFilter(watched, event);
}
