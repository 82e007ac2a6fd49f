#pragma once

#include <QUrl>
#include <QWidget>

// A link: one line of text that opens its target address with the desktop's default handler
// (DesktopOpener, which tells the user when nothing opens it) when it is clicked, or when Space is pressed
// while it has the keyboard focus (Enter and Escape belong to the window it stands in). It is drawn
// underlined in link colours — blue, purple once it has been opened — with a pointing hand over the text and
// the target as the text's tooltip. Only the text is live: the rest of the widget takes no click. Tab gives
// it the focus, which a frame around the text shows. To accessibility tools it is a link named after its text
// and described by its target (unless an accessible name and description are set), with a press action.
class LinkLabel final : public QWidget {
    Q_OBJECT
  public:
    // Room around the text for the focus frame, in pixels.
    static constexpr int kMargin = 2;

    explicit LinkLabel(QWidget* parent);

    // Moves and sizes the widget so that its text stands in `textRect` (the parent's pixels, as a
    // layout gives it) with the margin around it.
    void placeText(const QRect& textRect);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTarget(const QUrl& target);
    QUrl target() const { return target_; }
    bool isVisited() const { return visited_; }

    // Opens the target, as a click does, and marks the link visited.
    void activate();

    // Where the text is drawn, in the widget's pixels: as wide as the text, cut at the margin (a text
    // wider than the widget is elided).
    QRect textRect() const;
    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The text's width in whole pixels, rounded up.
    int textWidth() const;

    QString text_;
    QUrl target_;
    bool visited_ = false;
    bool pressed_ = false;
};
