#pragma once

namespace vennamor {

class Form1;
class Form2;

// The preview window of `mainWindow`, which owns it: created by the first hand-over
// of a page and deleted with the main window; nullptr before that.
Form2* PreviewWindow(const Form1& mainWindow);
// The preview window of the main window there is (the first one, should there be
// several); nullptr without a main window or before its first hand-over.
Form2* PreviewWindow();

}  // namespace vennamor
