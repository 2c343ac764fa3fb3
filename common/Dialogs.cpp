/*
 * Puts the program's modal boxes on screen with Qt, each over the window active at that moment.
 * Callers reach them through CurrentDialogs, which gives the override in place or else one shared
 * Qt instance. MsgBox takes that same path, so an override receives its messages too.
 */
#include "common/Dialogs.h"
#include "common/TestSeams.h"

#include "common/AppTitle.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace vennamor {

namespace {
// Not owned. Null means that no override is in place and the Qt dialogs answer.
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
    // Any result other than Yes counts as a no.
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::saveFileNameAndType(const QString& title, const QString& filters, const QString& fileName,
                                       QString& selectedFilter)
{
    // Settled before the dialog opens, so the caller's value may have changed to the first type
    // even when the user cancels.
    selectedFilter = TypeSelectedAtOpening(filters, selectedFilter);
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, fileName, filters,
                                        &selectedFilter, QFileDialog::DontConfirmOverwrite);
}

bool QtDialogs::print(const QString& title, PrintChoice& choice)
{
    QPrinter printer;
    // With no name given, the printer object keeps the default it was constructed with.
    if (!choice.printer.isEmpty())
        printer.setPrinterName(choice.printer);
    printer.setCopyCount(choice.copies);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    // Leaves before choice is written, so a cancelled dialog keeps the caller's printer and
    // copies.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.printer = printer.printerName();
    choice.copies = printer.copyCount();
    return true;
}

QString TypeSelectedAtOpening(const QString& filters, const QString& selectedFilter)
{
    // The match is on the whole entry: for "Word Files (*.doc);;PDF Files (*.pdf)", a selection of
    // "*.pdf" is not found and gives "Word Files (*.doc)". The split yields at least one entry
    // even for empty filters, so first() has something to return.
    const QStringList types = filters.split(QStringLiteral(";;"));
    return types.contains(selectedFilter) ? selectedFilter : types.first();
}

Dialogs& CurrentDialogs()
{
    return gDialogs ? *gDialogs : RealDialogs();
}

// Keeps only the address: the given dialogs must outlive this object, and nested overrides must
// end in reverse order for the right one to come back.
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

}  // namespace vennamor
