#include "app/Form1.h"

#include <QApplication>
#include <QLineEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    Form1 w;
    w.Form_Load();  // ends the program itself when no word processor can be started
    w.show();
    w.activateWindow();
    // The first box of the tab order takes the focus with its text selected.
    w.Text1->setFocus(Qt::OtherFocusReason);
    w.Text1->selectAll();
    return app.exec();
}
