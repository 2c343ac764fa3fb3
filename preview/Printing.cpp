// Printing the sheet: a first word with the print system, the print dialog (which
// also chooses the labels printed), a word about paper that is not US Letter, the
// word processor's PDF of the document with those labels alone, and that PDF handed
// to the print system at its own size.

#include "preview/CupsConnection.h"
#include "preview/CupsPrinter.h"
#include "preview/PreviewWindow.h"

#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Routine.h"
#include "common/TempFolder.h"
#include "preview/PreviewWindowReportSites.h"
#include "widgets/Dialogs.h"

#include <memory>

namespace vennamor {

void PreviewWindow::PrintSheet()
{
    Routine routine(PreviewWindowSites::kPrintSheet);
    CupsConnection cups;
    Dialogs::PrintChoice choice;
    bool print = false;
    std::unique_ptr<CupsPrinter> printer;
    CupsPrinter::Paper paper;
    std::unique_ptr<RunFolder> aside;
    QString pdf;

    routine.step(100, [&] {
        // The dialog asks the print system for its printers on this thread: only one
        // that answers may be asked.
        cups.probe();
        choice.printer = mLastPrinter;
        choice.labels = mLabelRange;
        print = CurrentDialogs().print(QStringLiteral("Print"), choice);
        // Chosen for this page, whatever comes of the print.
        if (print)
            mLabelRange = choice.labels;
    });
    if (routine.jumpIf(102, [&] { return !print; }))
        return;
    // Everything after this needs the printer; without it there is nothing to do.
    if (!routine.step(104, [&] {
            printer = cups.run([&] { return std::make_unique<CupsPrinter>(choice.printer, cups); });
        }))
        return;
    if (!routine.step(106, [&] { paper = cups.run([&] { return printer->defaultPaper(); }); }))
        return;
    if (routine.when(108, [&] { return !paper.isUsLetter(); })) {
        bool anyway = false;
        routine.step(110, [&] {
            anyway = CurrentDialogs().question(
                ApplicationTitle(),
                QStringLiteral("The labels are made for US Letter paper; the printer %1 uses %2, so "
                               "the labels would not meet the label stock. Print anyway?")
                    .arg(printer->name(), paper.description()));
        });
        if (routine.jumpIf(112, [&] { return !anyway; }))
            return;
    }
    if (!routine.step(114, [&] {
            aside = std::make_unique<RunFolder>(QStringLiteral("vennamor-print"));
            if (!aside->isValid())
                throw AppError(QStringLiteral("No folder for the sheet to print could be made: %1")
                                   .arg(aside->errorString()));
            pdf = aside->filePath(QStringLiteral("labels.pdf"));
            ExportPdf(pdf, choice.labels);
        }))
        return;
    if (routine.step(116, [&] {
            cups.run([&] { printer->printPdf(pdf, QStringLiteral("Vennamor labels"), choice.copies); });
        }))
        routine.step(118, [&] { mLastPrinter = printer->name(); });
}

}  // namespace vennamor
