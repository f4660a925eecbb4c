// TfmShablon: built in code from its form resource.
#include "qt/logwindow/unFormShablon.h"

#include <QFont>
#include <QImage>

int TImageList::Add(const QPixmap& pixmap) {
    pixmaps_.append(pixmap);
    icons_.append(QIcon(pixmap));
    return Count() - 1;
}

QPixmap TImageList::Pixmap(int index) const {
    return index >= 0 && index < Count() ? pixmaps_[index] : QPixmap();
}

QIcon TImageList::Icon(int index) const { return index >= 0 && index < Count() ? icons_[index] : QIcon(); }

QPixmap TfmShablon::MakeSquareImage(const QColor& colour) {
    // Drawn pixel by pixel, so no painter or style smooths the square's edges.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb square = colour.rgb();
    for (int y = 4; y <= 11; ++y)
        for (int x = 4; x <= 11; ++x)
            image.setPixel(x, y, square);
    return QPixmap::fromImage(image);
}

TfmShablon::TfmShablon(QWidget* parent) : QWidget(parent), RunImages(QSize(16, 16)) {
    setObjectName(QStringLiteral("fmShablon"));
    // Left and top place the window's frame; width and height are its size.
    move(213, 106);
    resize(495, 304);
    setWindowTitle(QStringLiteral("fmShablon"));
    // "MS Sans Serif", height -11: the desktop's sans-serif face at 11 pixels.
    QFont face(QStringLiteral("Sans Serif"));
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(11);
    setFont(face);

    for (const QColor& colour : {QColor(198, 198, 198), QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 255),
                                 QColor(255, 0, 0)})
        RunImages.Add(MakeSquareImage(colour));
}

TfmShablon::~TfmShablon() = default;
