#pragma once

#include "SkinArt.h"

#include <QWidget>

// One picture of the skin at its place in the frame, the size of the picture; where the picture is
// transparent, what lies below it shows through. It takes no pointer
// events: presses, releases and movements over it reach the frame, which works out hover and clicks
// over its own hit rectangles.
class SkinImage final : public QWidget {
  public:
    SkinImage(SkinPicture picture, bool hover, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SkinPicture picture_;
    bool hover_;
};
