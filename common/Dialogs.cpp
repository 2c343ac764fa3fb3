#include "common/Dialogs.h"

#include "common/AppTitle.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Dialogs* gDialogs = nullptr;

QtDialogs& RealDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

// A description or a path may look like markup ("<b>", "&lt;"): shown as rich text,
// it would lose its tags and the report its line breaks. Boxes show their text as it is.
void ShowTextAsIs(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
}

void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    ShowTextAsIs(box);
    box.exec();
}
}  // namespace

void QtDialogs::information(const QString& caption, const QString& text)
{
    ShowBox(QMessageBox::NoIcon, caption, text);
}

void QtDialogs::warning(const QString& caption, const QString& text)
{
    ShowBox(QMessageBox::Warning, caption, text);
}

bool QtDialogs::question(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    ShowTextAsIs(box);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::saveFileName(const QString& title, const QString& filter, const QString& fileName)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, fileName, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

Dialogs& CurrentDialogs()
{
    return gDialogs ? *gDialogs : RealDialogs();
}


DialogsOverride::DialogsOverride(Dialogs& dialogs) : mPrevious(gDialogs)
{
    gDialogs = &dialogs;
}

DialogsOverride::~DialogsOverride()
{
    gDialogs = mPrevious;
}

void MsgBox(const QString& text)
{
    CurrentDialogs().information(ApplicationTitle(), text);
}
