#pragma once

#include "SkinArt.h"

#include <QWidget>

#include <functional>

// One picture of the skin at its place in the frame, the size of the picture; where the picture is
// transparent, what lies below it shows through. It takes no pointer
// events: presses, releases and movements over it reach the frame, which works out hover and clicks
// over its own hit rectangles.
//
// A picture that shows one of the skin's buttons is made a button for the keyboard and for assistive
// technology (makeButton): Tab reaches it, it draws a focus frame while it has the focus, Space
// presses it, and screen readers see a button with a name and a description, which they can press.
class SkinImage final : public QWidget {
    Q_OBJECT
  public:
    SkinImage(const SkinPicture& picture, bool hover, QWidget* parent);

    // Makes the picture the button `name` (what a screen reader says), described by `description`,
    // that does `press` when pressed.
    void makeButton(const QString& name, const QString& description, std::function<void()> press);
    bool isButton() const { return static_cast<bool>(press_); }
    // Presses the button (as a click on it would).
    void press();
    // The hover picture drawn over this one: it draws the focus frame too while this one has focus.
    void setOverlay(SkinImage* overlay);

    // Makes SkinImage buttons known to assistive technology as buttons. Once per program, before
    // such a button is shown.
    static void installAccessibility();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    SkinPicture picture_;
    bool hover_;
    std::function<void()> press_;
    SkinImage* overlay_ = nullptr;    // the hover picture over this button
    SkinImage* underlying_ = nullptr; // the button under this hover picture
};
