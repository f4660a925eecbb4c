// A window that exists only as its values: what a form has where no toolkit draws it.
#pragma once
#include <functional>
#include <string>

#include "ui/unWindow.h"

// Keeps bounds, state, caption and visibility as they are set; nothing clamps or moves them.
class TMemoryWindow : public TWindow {
public:
    // Bounds and caption as the layout gives them; normal and hidden.
    explicit TMemoryWindow(const TFormLayout& layout);

    TBounds Bounds() const override { return bounds_; }
    void SetBounds(const TBounds& bounds) override { bounds_ = bounds; }
    TWindowState State() const override { return state_; }
    void SetState(TWindowState state) override { state_ = state; }
    std::u16string Caption() const override { return caption_; }
    void SetCaption(const std::u16string& caption) override { caption_ = caption; }
    bool Visible() const override { return visible_; }
    void Show() override { visible_ = true; }
    void Hide() override { visible_ = false; }
    // Hides the window, then tells OnClosed.
    void Close() override;

    std::function<void()> OnClosed;

private:
    TBounds bounds_;
    TWindowState state_ = wsNormal;
    std::u16string caption_;
    bool visible_ = false;
};
