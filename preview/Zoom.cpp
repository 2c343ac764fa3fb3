/*
 * Changes the zoom of the page shown. The zoom routines take the next factor from mView and hand
 * it to SetZoom, which redraws the page at its new size and then fits the scroll bars to it.
 */
#include "preview/PageView.h"
#include "preview/PreviewWindow.h"

#include "common/Routine.h"
#include "preview/PreviewWindowReportSites.h"
#include "widgets/PictureBox.h"
#include "widgets/Pointer.h"

#include <QScrollBar>

namespace vennamor {

void PreviewWindow::zoomInOneStep()
{
    Routine routine(PreviewWindowSites::kZoomIn);
    routine.step(100, [&] { zoomIn(); });
}

void PreviewWindow::zoomOutOneStep()
{
    Routine routine(PreviewWindowSites::kZoomOut);
    routine.step(100, [&] { zoomOut(); });
}

void PreviewWindow::zoomIn()
{
    SetZoom(mView.zoomedIn());
}

void PreviewWindow::zoomOut()
{
    SetZoom(mView.zoomedOut());
}

// A factor that mView refuses changes nothing on the screen. InitScrollbars comes second because
// it reads the picture's size, which RedrawImage sets.
void PreviewWindow::SetZoom(float factor)
{
    if (mView.setZoomInRange(factor)) {
        RedrawImage();
        InitScrollbars();
    }
}

// Runs under the caller's routine, so its step numbers carry on from RedrawImage's. The zoom and
// the original size are set before the scaling that follows from them.
void PreviewWindow::BackToPageSize(Routine& routine)
{
    routine.step(124, [&] { mView.resetZoom(); });
    routine.step(126, [&] { mView.setOrigWidth(mFullSizePage->innerWidthTwips()); });
    routine.step(128, [&] { mView.setOrigHeight(mFullSizePage->innerHeightTwips()); });
    routine.step(130, [&] { mView.scaleWidth(); });
    routine.step(132, [&] { mView.scaleHeight(); });
}

void PreviewWindow::RedrawImage()
{
    Routine routine(PreviewWindowSites::kRedrawImage);
    routine.step(100, [&] { mView.scaleWidth(); });
    routine.step(102, [&] { mView.scaleHeight(); });
    if (routine.when(104, [&] { return mView.tooLarge(); })) {
        // Too large: back to the page's own size, and the canvas stays as it is.
        BackToPageSize(routine);
        return;
    }
    routine.step(106, [&] { mPagePicture->clearPicture(); });
    routine.step(108, [&] { mPagePicture->setWidthTwips(mView.zoomWidth()); });
    routine.step(110, [&] { mPagePicture->setHeightTwips(mView.zoomHeight()); });
    routine.step(112, [&] {
        // Painted from the full-size page, not from the canvas, so that repeated zooming does not
        // add up losses. With origWidth 12000 and zoomWidth 18000 the page is drawn half as wide
        // again.
        mPagePicture->paintPicture(mFullSizePage->picture(), 0, 0, mView.zoomWidth(), mView.zoomHeight(), 0,
                                   0, mView.origWidth(), mView.origHeight());
    });
    routine.step(114, [&] { ApplyPointer(this, MousePointer::Default, mHandCursor); });
    routine.step(116, [&] { mHorizontalBar->setValue(0); });
    routine.step(118, [&] { mVerticalBar->setValue(0); });
    // A page that just fits needs no bar: with 9000 twips inside the frame and a zoomWidth of
    // 9000, the bar is off.
    routine.step(120, [&] { mHorizontalBar->setEnabled(mPageFrame->innerWidthTwips() < mView.zoomWidth()); });
    routine.step(122, [&] { mVerticalBar->setEnabled(mPageFrame->innerHeightTwips() < mView.zoomHeight()); });
}

}  // namespace vennamor
