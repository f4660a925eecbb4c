// TfmShablon: its form resource and its images, as data.
#include "ui/logwindow/unFormShablon.h"

// Supplies the template form's layout and draws its image list in code. The constructor fills the
// constant RunImages with one image for each entry of SquareColours, in that order, so an image's
// index is its colour's index.
TfmShablon::TfmShablon() : RunImages(MakeRunImages()) {}

TfmShablon::~TfmShablon() = default;

const TFormLayout& TfmShablon::Layout() {
    static const TFormLayout layout = [] {
        TFormLayout l;
        l.Name = u"fmShablon";
        l.Caption = u"fmShablon";
        l.Bounds = {213, 106, 495, 304};
        l.Font = {u"MS Sans Serif", -11};
        return l;
    }();
    return layout;
}

TRunImage TfmShablon::MakeSquareImage(uint32_t colour) {
    TRunImage image;
    image.Width = image.Height = ImageSize;
    image.Pixels.assign(static_cast<std::size_t>(ImageSize * ImageSize), 0xFFFFFF);
    // Both bounds are inclusive, which gives 8 x 8 pixels; the first, (4, 4), has index 4 * 16 + 4
    // = 68.
    for (int32_t y = SquareFirst; y <= SquareLast; ++y)
        for (int32_t x = SquareFirst; x <= SquareLast; ++x)
            image.Pixels[static_cast<std::size_t>(y * ImageSize + x)] = colour;
    return image;
}

std::vector<TRunImage> TfmShablon::MakeRunImages() {
    std::vector<TRunImage> images;
    for (uint32_t colour : SquareColours)
        images.push_back(MakeSquareImage(colour));
    return images;
}
