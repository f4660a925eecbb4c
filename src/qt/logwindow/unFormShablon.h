// TfmShablon: the template form of the log window, carrying the image list RunImages.
#pragma once
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QWidget>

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

class TfmShablon : public QWidget {
    Q_OBJECT
public:
    explicit TfmShablon(QWidget* parent = nullptr);
    ~TfmShablon() override;

    // Five 16 x 16 white images, each with a filled 8 x 8 square at pixels 4 to 11:
    // grey, blue, green, magenta, red.
    TImageList RunImages;

    // One image of RunImages: white, with the square in `colour`.
    static QPixmap MakeSquareImage(const QColor& colour);
};
