/*
 * Shows the program's modal boxes through one replaceable object. MsgBox and the channel's reports
 * fetch CurrentDialogs() at the moment of the call, which gives the override in place or else the
 * one QtDialogs, so an override reaches callers that know nothing of it. QtDialogs makes each box
 * over the active window, blocks in exec() and passes the answer back. Its save and print dialogs
 * can carry a LabelRangeChooser as a child, which has to be read before the dialog goes out of
 * scope.
 */
#include "widgets/Dialogs.h"
#include "widgets/TestSeams.h"

#include "common/AppTitle.h"
#include "common/ErrorReport.h"
#include "common/ProgramEnd.h"
#include "common/UserChannel.h"
#include "widgets/LabelRangeChooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>

namespace vennamor {

namespace {
// Not owned. Null stands for the real dialogs; DialogsOverride sets it and puts it back.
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

// For the boxes with nothing to answer: they differ only in their icon, and the button pressed is
// not reported.
void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    ShowTextAsIs(box);
    box.exec();
}
// The file type whose files are PDFs ("PDF Files (*.pdf)").
bool IsPdfType(const QString& type)
{
    // Goes by the pattern, not the name: "PDF Files (*.PDF)" counts, a type merely called "PDF
    // Files" does not.
    return type.contains(QLatin1String("*.pdf"), Qt::CaseInsensitive);
}

// `chooser` across the whole width below the file dialog's own controls, usable
// while a PDF type is chosen.
void AddBelow(QFileDialog& dialog, LabelRangeChooser* chooser)
{
    // Rows count from 0, so rowCount() is the first free one: below a grid of 4 rows the chooser
    // goes into row 4, over all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(chooser, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addWidget(chooser);
    // The signal tells only of later changes, so the type already selected is applied by hand.
    chooser->setEnabled(IsPdfType(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, chooser,
                     [chooser](const QString& type) { chooser->setEnabled(IsPdfType(type)); });
}

// The print dialog keeps its options folded away behind a button: opened, at the
// labels' tab, so the choice is seen before printing.
void ShowLabelsTab(QPrintDialog& dialog, LabelRangeChooser* chooser)
{
    QTabWidget* tabs = nullptr;
    // The chooser has a tab widget above it only if the dialog took it as a tab; otherwise the
    // climb ends at null and there is nothing to open.
    for (QWidget* w = chooser->parentWidget(); w && !tabs; w = w->parentWidget())
        tabs = qobject_cast<QTabWidget*>(w);
    if (!tabs)
        return;
    tabs->setCurrentWidget(chooser);
    // The dialog is not shown yet, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the tabs will show with it. If they will, a click on the button would fold them
    // away.
    if (tabs->isVisibleTo(&dialog))
        return;
    // The unfolding button is the one of the reset role among the dialog's buttons.
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QDialogButtonBox::ResetRole) {
                button->click();
                return;
            }
        }
    }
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
    // Escape and the close box count as No, the only button of that role.
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::saveFileNameAndType(const QString& title, const QString& filters, const QString& fileName,
                                       QString& selectedFilter, LabelRange* pdfLabels)
{
    // Done before the two ways part, since both open on this type. An unoffered type is therefore
    // replaced even when the user cancels.
    selectedFilter = TypeSelectedAtOpening(filters, selectedFilter);
    if (!pdfLabels)
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, fileName, filters,
                                            &selectedFilter, QFileDialog::DontConfirmOverwrite);
    QFileDialog dialog(QApplication::activeWindow(), title, fileName, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    // Has to precede AddBelow, which enables the chooser by the type selected.
    dialog.selectNameFilter(selectedFilter);
    auto* chooser = new LabelRangeChooser(*pdfLabels, QStringLiteral("Save"), &dialog);
    AddBelow(dialog, chooser);
    // On Cancel *pdfLabels keeps the caller's choice.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    selectedFilter = dialog.selectedNameFilter();
    *pdfLabels = chooser->labels();
    // value(0) gives an empty text, the same as Cancel, should the list be empty.
    return dialog.selectedFiles().value(0);
}

bool QtDialogs::print(const QString& title, PrintChoice& choice)
{
    // The dialog works on this object: what is set here is what it opens on, and the user's choice
    // is read back from it.
    QPrinter printer;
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
    auto* chooser = new LabelRangeChooser(choice.labels, QStringLiteral("Print"), &dialog);
    // A dialog that takes the tab gives the chooser a new parent inside its tab widget; the parent
    // check and ShowLabelsTab both rely on that, so they come after.
    dialog.setOptionTabs({chooser});
    // A dialog that takes no tabs leaves it where it was made, unseen.
    if (chooser->parentWidget() == &dialog)
        chooser->hide();
    ShowLabelsTab(dialog, chooser);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.printer = printer.printerName();
    choice.copies = printer.copyCount();
    // A chooser that stayed hidden gives back the labels it was made with.
    choice.labels = chooser->labels();
    return true;
}

QString TypeSelectedAtOpening(const QString& filters, const QString& selectedFilter)
{
    const QStringList types = filters.split(QStringLiteral(";;"));
    // The whole text must match. With "Word Files (*.doc);;PDF Files (*.pdf)" offered, "Text Files
    // (*.txt)" gives the Word type. The split yields at least one entry, even for an empty text,
    // so first() has something to return.
    return types.contains(selectedFilter) ? selectedFilter : types.first();
}

Dialogs& CurrentDialogs()
{
    return gDialogs ? *gDialogs : RealDialogs();
}

// Remembers what was in place, so overrides can nest; they must end in the reverse order.
// `dialogs` is held by address and must outlive the override.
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

namespace {
// Holds no dialogs of its own, so one channel serves before, during and after an override.
class BoxesChannel : public UserChannel {
public:
    void report(const QString& procedurePath, int line, const QString& description) override
    {
        CurrentDialogs().warning(QStringLiteral("Application Error"),
                                 ErrorReportText(procedurePath, line, description));
    }
    void message(const QString& text) override { MsgBox(text); }
    void endProgram() override { EndProgramNow(); }
};
}  // namespace

UserChannel& DialogsChannel()
{
    static BoxesChannel channel;
    return channel;
}

}  // namespace vennamor
