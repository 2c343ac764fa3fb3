#pragma once

#include "common/LabelRange.h"

#include <QString>

class QWidget;

namespace vennamor {

class UserChannel;

// Every modal box and the save dialog go through this interface, so that tests can
// answer them. All calls block until the user has answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message with an OK button only and no icon.
    virtual void information(const QString& caption, const QString& text) = 0;
    // The error report: warning icon, OK button only.
    virtual void warning(const QString& caption, const QString& text) = 0;
    // Yes and No, Yes the default, no icon. True when the answer is Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
    // The save dialog, `filters` in Qt's form separated by ";;" ("Word Files
    // (*.doc);;PDF Files (*.pdf)"). `selectedFilter` holds the type selected when the
    // dialog opens (one that is not offered: the first, see TypeSelectedAtOpening) and
    // gets the one the user chose. Returns the chosen path exactly as the dialog gives
    // it, or an empty text on Cancel. With `pdfLabels`, the dialog also offers the
    // labels a PDF holds, opening on *pdfLabels, which gets the choice (for any type
    // chosen; only a PDF uses it).
    virtual QString saveFileNameAndType(const QString& title, const QString& filters, const QString& fileName,
                                        QString& selectedFilter, LabelRange* pdfLabels) = 0;

    // What the print dialog chooses: the printer by its print-system name, the
    // number of copies, and the labels of the sheet that are printed.
    struct PrintChoice {
        QString printer;  // empty: the print system's default
        int copies = 1;
        LabelRange labels = {};
    };
    // The print dialog, opened on `choice`. True when the user chose to print, with
    // `choice` set to what was chosen.
    virtual bool print(const QString& title, PrintChoice& choice) = 0;
};

// The real boxes: QMessageBox and QFileDialog. The dialog never asks about
// overwriting itself; the caller does.
class QtDialogs : public Dialogs {
public:
    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    // The labels' choice, when offered, below the file list; the dialog is then Qt's
    // own rather than the desktop's, which takes no addition.
    QString saveFileNameAndType(const QString& title, const QString& filters, const QString& fileName,
                                QString& selectedFilter, LabelRange* pdfLabels) override;
    // QPrintDialog over the print system's printers, with copies and, on a tab of its
    // options (shown as it opens), the labels; no page range and no printing to a
    // file: the sheet is one page, and it goes to a printer.
    bool print(const QString& title, PrintChoice& choice) override;
};

// The file type a save dialog offering `filters` opens on: `selectedFilter` when it
// is one of them, else the first.
QString TypeSelectedAtOpening(const QString& filters, const QString& selectedFilter);

// The dialogs the program uses now; the Qt ones unless a test put its own in place.
Dialogs& CurrentDialogs();

// A message box captioned with the application title, OK only, no icon.
void MsgBox(const QString& text);

// The user channel of the windows, through CurrentDialogs(): the error report as
// the box captioned "Application Error" (warning), a message as MsgBox, the end as
// EndProgramNow. The program puts it in place at its start, FakeDialogs for a test.
UserChannel& DialogsChannel();

}  // namespace vennamor
