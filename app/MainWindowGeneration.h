#pragma once

namespace vennamor {

class MainWindow;
class PreviewWindow;

// The preview window of `mainWindow`, which owns it: created by the first hand-over
// of a page and deleted with the main window; nullptr before that.
PreviewWindow* PreviewWindowOf(const MainWindow& mainWindow);
// The preview window of the main window there is (the first one, should there be
// several); nullptr without a main window or before its first hand-over.
PreviewWindow* PreviewWindowOf();

}  // namespace vennamor
