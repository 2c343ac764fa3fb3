// "Start Creating Template": the main window's side of the label sheet generation.
#include "app/MainWindowGeneration.h"
#include "app/MainWindow.h"
#include "app/RunInputGuard.h"

#include "app/MainWindowReportSites.h"
#include "common/AppError.h"
#include "common/LabelRange.h"
#include "common/Routine.h"
#include "labels/GenerationLines.h"
#include "labels/LabelSheet.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>

#include <memory>
#include <utility>

namespace vennamor {

namespace {

// The preview's PDF, for saving and printing: an office of its own, as a run has,
// opens the document read-only, empties the labels left out in what it opened
// (never stored: the document on disk stays the whole sheet), exports it and ends.
// An office that fails on the way ends with the application object.
void ExportSheetAsPdf(const QString& document, const QString& pdf, const LabelRange& labels)
{
    const std::unique_ptr<WordApplication> word = CurrentWordFactory()();
    word->DisplayAlerts = false;
    const std::shared_ptr<WordDocument> sheet = word->Documents.Open(document, true);
    if (!sheet)
        throw AppError(QStringLiteral("The word processor did not open %1").arg(document));
    if (!labels.isWholeSheet())
        sheet->EmptyLabelsOutside(labels.first(), labels.last());
    sheet->ExportAsFixedFormat(pdf, wdExportFormatPDF);
    sheet->Close(0);
    word->quit();
}

// Holds the main window's preview window. The preview is a top-level window of its
// own, so it cannot be a child widget of the main window; this object is the main
// window's child instead, and the preview goes when the main window does.
class PreviewOwner : public QObject {
public:
    explicit PreviewOwner(MainWindow& mainWindow)
        : QObject(&mainWindow), mPreview(std::make_unique<PreviewWindow>())
    {
        mPreview->setMainWindow(&mainWindow);
        mPreview->setPdfExport(&ExportSheetAsPdf);
    }
    PreviewWindow& preview() { return *mPreview; }

private:
    std::unique_ptr<PreviewWindow> mPreview;
};

PreviewOwner* OwnerOf(const MainWindow& mainWindow)
{
    for (QObject* child : mainWindow.children()) {
        if (auto* owner = dynamic_cast<PreviewOwner*>(child))
            return owner;
    }
    return nullptr;
}

class MainWindowHost : public GenerationHost {
public:
    explicit MainWindowHost(MainWindow& form) : mForm(form) {}

    QString fieldText(int n) const override
    {
        QLineEdit* const boxes[] = {mForm.nameBox(), mForm.addressBox(), mForm.cityBox(), mForm.stateBox(),
                                    mForm.zipBox()};
        return boxes[n - 1]->text();
    }
    void setPointer(MousePointer pointer) override
    {
        mForm.setMousePointer(pointer);
        // The office calls that follow run away from the UI thread, which paints
        // meanwhile (AwayFromUi); the steps between here and the first of them do
        // not return to the event loop: let the window system see the pointer now.
        QGuiApplication::sync();
    }
    void handOver(Routine& routine, const std::function<QImage()>& page, HeldDocument document) override
    {
        using namespace GenerationLines;
        preview().setLabelLines({LabelText(fieldText(1)), LabelText(fieldText(2)),
                                 LabelText(CityStateZipLine(fieldText(3), fieldText(4), fieldText(5)))});
        preview().HandOver(routine, {kPreviewPicture, kPreviewWordFile, kShowPreview, kHideMainWindow}, page,
                           std::move(document));
    }

    qreal pageRatio() override { return preview().devicePixelRatioF(); }

private:
    PreviewWindow& preview()
    {
        PreviewOwner* owner = OwnerOf(mForm);
        // Its first use creates it, and its load handler runs before anything is
        // handed to it.
        if (!owner)
            owner = new PreviewOwner(mForm);
        return owner->preview();
    }

    MainWindow& mForm;
};

}  // namespace

PreviewWindow* PreviewWindowOf(const MainWindow& mainWindow)
{
    PreviewOwner* owner = OwnerOf(mainWindow);
    return owner ? &owner->preview() : nullptr;
}

PreviewWindow* PreviewWindowOf()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* mainWindow = qobject_cast<MainWindow*>(window)) {
            if (PreviewWindow* preview = PreviewWindowOf(*mainWindow))
                return preview;
        }
    }
    return nullptr;
}

void MainWindow::startSheet()
{
    MainWindowHost host(*this);
    const GenerationPaths paths{MainWindowSites::kStartSheet, MainWindowSites::kSavePageBitmap};
    // A press during a run returns at once, as the run's first step has it; the
    // run under way guards the input.
    if (mSheet.running()) {
        mSheet.run(host, paths);
        return;
    }
    RunInputGuard guard;
    mSheet.run(host, paths);
    if (!guard.finish())
        return;
    // A close asked for during the run is done now, to the window the user sees:
    // the preview closes as its close box closes it (its document goes with it),
    // the main window ends the program.
    PreviewWindow* preview = PreviewWindowOf(*this);
    if (preview && preview->isVisible())
        preview->close();
    else
        close();
}

}  // namespace vennamor
