// TfmShablonWidget: the log window's template form as a Qt widget, with RunImages as pixmaps.
#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#include "ui/logwindow/unFormShablon.h"

// A list of equally sized images, addressed by index as tree nodes refer to them.
class TImageList {
public:
    explicit TImageList(QSize size) : size_(size) {}
    QSize Size() const { return size_; }
    int Count() const { return static_cast<int>(pixmaps_.size()); }
    // Appends an image; returns its index.
    int Add(const QPixmap& pixmap);
    // An index outside the list gives a null pixmap or icon: no image.
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

private:
    QSize size_;
    QList<QPixmap> pixmaps_;
    QList<QIcon> icons_;
};

class TfmShablonWidget : public QWidget {
    Q_OBJECT
public:
    explicit TfmShablonWidget(QWidget* parent = nullptr);
    ~TfmShablonWidget() override;

    // TfmShablon's images, drawn pixel by pixel.
    TImageList RunImages;

    static QPixmap ToPixmap(const TRunImage& image);
};
