// The main window's keys and what screen readers are told about it.
#include "app/MainWindow.h"

#include "widgets/Accessible.h"
#include "widgets/Keys.h"

#include <QLineEdit>

namespace vennamor {

void MainWindow::CreateKeys()
{
    // Closing the main window ends the program: Ctrl+W (this window) and Ctrl+Q (the
    // program) are the same here.
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)},
                  [this] { close(); });
    // Back from the preview, the focus is where the tab order starts.
    FocusTabStartWhenShownAgain(this, mNameBox);

    UseAccessibleDescriptions();
    SetAccessibleRole(this, QAccessible::Window);
}

}  // namespace vennamor
