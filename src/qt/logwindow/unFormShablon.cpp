// TfmShablonWidget: the template form's resource applied to a widget.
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

QPixmap TfmShablonWidget::ToPixmap(const TRunImage& image) {
    // Pixel by pixel, so no painter or style smooths the square's edges.
    QImage out(image.Width, image.Height, QImage::Format_RGB32);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            out.setPixel(x, y, 0xFF000000u | image.Pixel(x, y));
    return QPixmap::fromImage(out);
}

TfmShablonWidget::TfmShablonWidget(QWidget* parent)
    : QWidget(parent), RunImages(QSize(TfmShablon::ImageSize, TfmShablon::ImageSize)) {
    const TFormLayout& form = TfmShablon::Layout();
    setObjectName(QString::fromStdU16String(form.Name));
    // Left and top place the window's frame; width and height are its size.
    move(form.Bounds.Left, form.Bounds.Top);
    resize(form.Bounds.Width, form.Bounds.Height);
    setWindowTitle(QString::fromStdU16String(form.Caption));
    // "MS Sans Serif", height -11: the desktop's sans-serif face at 11 pixels.
    QFont face(QStringLiteral("Sans Serif"));
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(-form.Font.Height);
    setFont(face);

    for (const TRunImage& image : TfmShablon::MakeRunImages())
        RunImages.Add(ToPixmap(image));
}

TfmShablonWidget::~TfmShablonWidget() = default;
