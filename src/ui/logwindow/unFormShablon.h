// TfmShablon: the template form of the log window as data, with its image list RunImages.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/unWindow.h"

// An image of the image list: `Width` x `Height` pixels, row by row from the top left, each
// 0xRRGGBB.
struct TRunImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t Pixel(int32_t x, int32_t y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

class TfmShablon {
public:
    static constexpr int32_t ImageSize = 16;
    // The squares of the five images: grey, blue, green, magenta, red.
    static constexpr uint32_t SquareColours[5] = {0xC6C6C6, 0x0000FF, 0x00FF00, 0xFF00FF, 0xFF0000};
    // Where each image's square lies: pixels SquareFirst to SquareLast across and down.
    static constexpr int32_t SquareFirst = 4, SquareLast = 11;

    TfmShablon();
    virtual ~TfmShablon();

    // The form resource: name fmShablon, left 213, top 106, width 495, height 304, caption
    // "fmShablon", font "MS Sans Serif" of height -11; no controls of its own.
    static const TFormLayout& Layout();
    // One image of RunImages: 16 x 16 white, with a filled 8 x 8 square at pixels 4 to 11 in
    // `colour`.
    static TRunImage MakeSquareImage(uint32_t colour);
    // The five images: grey, blue, green, magenta, red squares.
    static std::vector<TRunImage> MakeRunImages();

    const std::vector<TRunImage> RunImages;
};
