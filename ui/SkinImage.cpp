#include "SkinImage.h"

#include <QPainter>

SkinImage::SkinImage(SkinPicture picture, bool hover, QWidget* parent)
    : QWidget(parent), picture_(picture), hover_(hover) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(skinPictureSize(picture));
}

void SkinImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, skinPixmap(picture_, devicePixelRatioF(), hover_));
}
