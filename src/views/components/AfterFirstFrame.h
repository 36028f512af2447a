#pragma once

#include <functional>

class QWidget;

// Runs `work` once the window holding `widget` has drawn its first frame (or at once, from the event loop,
// when it already has). Start-up work that is not needed for that frame (reading the keyring, setting the
// window icon) goes here, so the window appears without waiting for it. `work` is dropped with `widget`.
void afterFirstFrame(QWidget *widget, std::function<void()> work);
