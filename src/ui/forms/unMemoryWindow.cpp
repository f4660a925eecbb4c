// TMemoryWindow.
#include "ui/forms/unMemoryWindow.h"

// Holds a window's values in memory and reports its close through OnClosed.
TMemoryWindow::TMemoryWindow(const TFormLayout& layout) : bounds_(layout.Bounds), caption_(layout.Caption) {}

void TMemoryWindow::Close() {
    Hide();
    if (OnClosed)
        OnClosed();
}
