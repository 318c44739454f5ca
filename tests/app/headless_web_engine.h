#pragma once

// Lets Qt WebEngine run without a display or GPU: Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise, software rendering, and as root no Chromium sandbox (it refuses root). Call before the
// QApplication is made.
void PrepareHeadlessWebEngine();
