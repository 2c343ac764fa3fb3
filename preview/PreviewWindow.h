#pragma once

#include "common/HeldDocument.h"
#include "common/LabelRange.h"
#include "preview/PageView.h"

#include <QCursor>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QGroupBox;
class QPushButton;
class QScrollBar;

namespace vennamor {

class PictureBox;
class Routine;

// The preview window: the page in a viewport with scroll bars and drag panning, zoom
// in quarter steps, saving the document, and the way back to the main window.
// Positions and sizes are twips throughout, 15 to the pixel.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // The window that "< Back" shows again (not owned).
    void setMainWindow(QWidget* mainWindow) { mMainWindow = mainWindow; }

    // The lines of the caller's routine that the hand-over's parts report under.
    struct HandOverLines {
        int picture;
        int wordFile;
        int show;
        int hideMainWindow;
    };
    // The hand-over of a page, each part a step of `routine` under its line, so that a
    // part that fails is reported as the caller's and the next one still runs. In the
    // order the generation needs: the picture that `page` gives into pagePicture (which
    // sizes itself to it), the document (the window owns it, and its hold, from then
    // on), the window shown, the main window hidden.
    void HandOver(Routine& routine, const HandOverLines& lines, const std::function<QImage()>& page,
                  HeldDocument document);

    // No larger than the available area of its screen, the window manager's frame
    // included: the page area gives up what is missing (the scroll bars show the rest)
    // and the controls below and beside it follow; where the layout fits, it is the
    // layout. Keeps the window inside that area. Done at each showing of a page, and
    // again while it shows when its screen changes size or scale.
    void FitToScreen();

    // The controls.
    PictureBox* fullSizePage() const { return mFullSizePage; }
    QGroupBox* zoomFrame() const { return mZoomFrame; }
    QPushButton* zoomInButton() const { return mZoomInButton; }
    QPushButton* zoomOutButton() const { return mZoomOutButton; }
    PictureBox* pageFrame() const { return mPageFrame; }
    PictureBox* pagePicture() const { return mPagePicture; }
    QScrollBar* verticalBar() const { return mVerticalBar; }
    QScrollBar* horizontalBar() const { return mHorizontalBar; }
    QPushButton* saveButton() const { return mSaveButton; }
    QPushButton* backButton() const { return mBackButton; }

    // Full path of the temporary label document whose page is shown.
    QString wordFile() const { return mDocument.path(); }
    // That document and its hold.
    const HeldDocument& document() const { return mDocument; }

    // Makes a PDF of the document at `document` at exactly `pdf` with the word
    // processor, the labels outside `labels` left empty in it (the document itself
    // stays as it is); throws AppError when it cannot. The preview cannot reach the
    // office itself, so the program hands it this.
    using PdfExport =
        std::function<void(const QString& document, const QString& pdf, const LabelRange& labels)>;
    void setPdfExport(PdfExport exportPdf) { mPdfExport = std::move(exportPdf); }

    // The lines that every label of the page reads, as they will print: what screen
    // readers tell of the page.
    void setLabelLines(const QStringList& lines);

    // The labels that printing and "Save as PDF..." offer first: the last ones chosen
    // for this page, the whole sheet for a new one.
    const LabelRange& labelRange() const { return mLabelRange; }

    // Set from the load and from "< Back" until the activation that sets the page up.
    bool firstActivate() const { return mFirstActivate; }

    // The zoom, the page's sizes, the scroll factors and the drag's grab point.
    const PageView& pageView() const { return mView; }

    // The hand pointer loaded at load time, if its file was there.
    const std::optional<QCursor>& handCursor() const { return mHandCursor; }

    // The window's routines.
    void prepare();
    void setUpPage();
    void beforeClose();
    void afterClose();
    void zoomInOneStep();
    void zoomOutOneStep();
    void saveToWordFile();
    void goBack();
    // The sheet printed at its own size, the labels chosen in the print dialog
    // alone; "Save as PDF..." saves as "Save Results To Word File" does, with the PDF
    // type selected and the choice of labels offered.
    void PrintSheet();
    void SaveAsPdf();
    void ShowPageMenu(const QPoint& globalPos);

    // A quarter step in or out, within the zoom's range.
    void zoomIn();
    void zoomOut();
    void SetZoom(float factor);
    void RedrawImage();
    void InitScrollbars();

    void horizontalBarMoved();
    void verticalBarMoved();
    void pagePressed(int button, int shift, float x, float y);
    void pageDragged(int button, int shift, float x, float y);
    void pageReleased(int button, int shift, float x, float y);
    void SetHScrollbarByPercent(QScrollBar* HScrollbar, qint16 percent);
    void SetVScrollbarByPercent(QScrollBar* VScrollbar, qint16 percent);

    // Pointer changes over the buttons, the background and the frame.
    void ShowHandPointer();
    void ShowArrowPointer();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls, by what they are; their object names stay as they were.
    PictureBox* mFullSizePage = nullptr;
    QGroupBox* mZoomFrame = nullptr;
    QPushButton* mZoomInButton = nullptr;
    QPushButton* mZoomOutButton = nullptr;
    PictureBox* mPageFrame = nullptr;
    PictureBox* mPagePicture = nullptr;
    QScrollBar* mVerticalBar = nullptr;
    QScrollBar* mHorizontalBar = nullptr;
    QPushButton* mSaveButton = nullptr;
    QPushButton* mBackButton = nullptr;

    void CreateControls();
    void CreateZoomControls();
    void CreatePageControls();
    void NameAndOrderControls();
    void ConnectControls();
    // The keys, the wheel and what screen readers are told (PreviewInput.cpp).
    void CreateInput();
    // Zoom 1.0 and the page's own size, steps 124 to 132 of the calling routine.
    void BackToPageSize(Routine& routine);
    void SetScrollbarByPercent(QScrollBar* bar, qint16 percent);
    void CreatePageMenu();
    // The save of saveToWordFile, the dialog opening with `selectedType`, and
    // offering the labels of a PDF when `pdfLabels` is given (which gets the choice).
    void SaveResults(const QString& selectedType, LabelRange* pdfLabels);
    // The document as PDF at `pdf`, `labels` alone in it, through the export the
    // program handed over.
    void ExportPdf(const QString& pdf, const LabelRange& labels);
    // The document as PDF at `path`, replacing a file there only once complete.
    void SavePdf(const QString& path, const LabelRange& labels);

    friend class PreviewSeam;

    HeldDocument mDocument;
    bool mFirstActivate = false;
    PageView mView;
    QWidget* mMainWindow = nullptr;
    std::optional<QCursor> mHandCursor;
    bool mInActivate = false;
    PdfExport mPdfExport;
    // The page's menu and the window's Ctrl+P: "Print..." and "Save as PDF...".
    QAction* mPrintAction = nullptr;
    QAction* mSavePdfAction = nullptr;
    // The printer of the last sheet printed, where the print dialog opens next.
    QString mLastPrinter;
    // The labels last chosen to print or save as PDF for the page shown.
    LabelRange mLabelRange;
    // What FitToScreen took off the layout's size, across and down.
    QSize mFitShrink{0, 0};
    // The screen whose changes fit the shown window again, and that watch.
    QPointer<QScreen> mFittedScreen;
    QMetaObject::Connection mScreenWatch;
    void FollowScreen(QScreen* screen);
};

}  // namespace vennamor
