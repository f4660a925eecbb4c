// How a form gets its window: from the factory the toolkit installs at start, or else an
// in-memory one (a build without windows, and the tests).
#pragma once
#include <functional>
#include <memory>

#include "ui/unWindow.h"

class TNordForm;

// Makes the toolkit's window for a form from its layout. It runs inside TNordForm's constructor:
// the window may keep the form to report to it later (WindowClosed), but must not call it yet.
// An empty result falls back to an in-memory window.
using TFormWindowFactory = std::function<std::unique_ptr<TWindow>(const TFormLayout& layout, TNordForm& form)>;

// Installed once by the toolkit at start; an empty factory puts the in-memory windows back.
void SetFormWindowFactory(TFormWindowFactory factory);

// The factory's window for `form`, or a TMemoryWindow that reports its close to the form.
std::unique_ptr<TWindow> MakeFormWindow(const TFormLayout& layout, TNordForm& form);
