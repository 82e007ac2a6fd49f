/*
 * Draws one line of underlined text and opens its target on a click, on Space or through the
 * accessible press action, all of which end in activate(). textRect() is the shared measure:
 * painting, clicks, the pointer's shape and the tooltip use it, so what looks like a link and what
 * reacts as one stay the same area. A click takes a press and a release that both fall on the
 * text, with pressed_ carrying the first to the second.
 */
#include "LinkLabel.h"

#include "DesktopOpener.h"
#include "DevicePixels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

const QColor kLinkColour(0, 0, 238);
const QColor kVisitedColour(85, 26, 139);

// Reads name, target and visited state from the widget at each query, so it holds no copy that
// could go stale.
class LinkLabelAccessible final : public QAccessibleWidget {
  public:
    explicit LinkLabelAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        const LinkLabel* link = this->link();
        switch (kind) {
        case QAccessible::Name:
            return link->accessibleName().isEmpty() ? link->text() : link->accessibleName();
        case QAccessible::Description:
            return link->accessibleDescription().isEmpty() ? link->target().toString()
                                                           : link->accessibleDescription();
        case QAccessible::Value:
            return link->target().toString();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        state.traversed = link()->isVisited();
        return state;
    }

    QStringList actionNames() const override {
        // Puts the press action ahead of the actions every widget has; doAction() splits them the
        // same way.
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction())
            link()->activate();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    LinkLabel* link() const { return static_cast<LinkLabel*>(widget()); }
};

QAccessibleInterface* accessibleLinkLabel(const QString& className, QObject* object) {
    // The class name is what makes the cast below valid. Returning null for other objects lets Qt
    // go on to its other factories.
    if (className == QLatin1String("LinkLabel") && object != nullptr && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabel*>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(QWidget* parent) : QWidget(parent) {
    // A static local runs its initialiser once, so the factory is installed with the first link
    // and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleLinkLabel);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come only while a button is held, and the pointer would
    // not change on merely passing over the text.
    setMouseTracking(true);
}

void LinkLabel::placeText(const QRect& textRect) {
    // A text rectangle at (10, 20) of 100 x 16 gives a widget at (8, 18) of 104 x 20; textRect()
    // takes the same margin off again.
    setGeometry(textRect.adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

void LinkLabel::setText(const QString& text) {
    text_ = text;
    // The size hint depends on the text, so a layout has to ask for it again.
    updateGeometry();
    update();
}

void LinkLabel::setTarget(const QUrl& target) {
    target_ = target;
}

// Without a target nothing happens and the link stays unvisited. Otherwise it counts as visited
// before the opening is tried, whatever comes of it.
void LinkLabel::activate() {
    if (target_.isEmpty()) return;
    visited_ = true;
    update();
    DesktopOpener::openOrTell(target_, this);
}

int LinkLabel::textWidth() const {
    // The exact advance can have a fraction, which a whole-pixel width would cut off, eliding the text.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
}

QRect LinkLabel::textRect() const {
    const QRect room = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // In a widget 104 wide the room is 100: a text of 60 gets 60, one of 140 gets 100 and is
    // elided. A widget narrower than both margins would give a negative width, hence the floor of
    // 0.
    const int width = std::min(textWidth(), room.width());
    return QRect(room.left(), room.top(), std::max(width, 0), room.height());
}

QSize LinkLabel::sizeHint() const {
    return QSize(textWidth(), fontMetrics().height()) + QSize(2 * kMargin, 2 * kMargin);
}

bool LinkLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The tip belongs to the text, not the widget, so it is shown by hand; passing the text's
        // rectangle makes Qt hide it once the pointer leaves that area.
        if (textRect().contains(help->pos()) && !target_.isEmpty())
            QToolTip::showText(help->globalPos(), target_.toString(), this, textRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = textRect();
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(visited_ ? kVisitedColour : kLinkColour);
    // Compares whole-pixel widths from the same textWidth() that sized the area, so a text that
    // fits is never elided by a rounding difference.
    const QString shown =
        area.width() >= textWidth() ? text_ : fontMetrics().elidedText(text_, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasFocus())
        DevicePixels::drawOutline(painter, QRectF(area.adjusted(-kMargin, -kMargin, kMargin, kMargin)),
                                  palette().color(QPalette::Highlight));
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && textRect().contains(event->position().toPoint());
    // A press beside the text goes to the base class, which ignores it and so lets the parent have
    // it.
    if (!pressed_) QWidget::mousePressEvent(event);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    if (textRect().contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && textRect().contains(event->position().toPoint());
    // Cleared on every release, and before activate() runs, so an old press cannot pair with a
    // later release.
    pressed_ = false;
    if (click)
        activate();
    else
        QWidget::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    // Space counts only without modifiers; other keys go on to the base class, and from there to
    // the parent.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}
