#include "app/Form1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    Form1 w;
    w.Form_Load();  // ends the program itself when no word processor can be started
    w.ShowAtStart();
    return app.exec();
}
