/*
 * Changes the zoom and redraws the page to match. The two buttons step the factor through mView,
 * and an accepted factor leads to a repaint of Picture1 from the picture in Zoom_Ori, then to new
 * scroll ranges.
 */
#include "preview/Form2.h"
#include "preview/PageView.h"

#include "common/PictureBox.h"
#include "common/Pointer.h"
#include "common/Routine.h"

#include <QScrollBar>

namespace vennamor {

void Form2::PushButton1_Click()
{
    Routine routine(QStringLiteral("Form2.PushButton1_Click"));
    routine.step(100, [&] { ZoomByStep(0); });
}

void Form2::PushButton2_Click()
{
    Routine routine(QStringLiteral("Form2.PushButton2_Click"));
    routine.step(100, [&] { ZoomByStep(1); });
}

void Form2::ZoomByStep(qint32 direction)
{
    SetZoom(mView.steppedZoom(direction));
}

// A factor that mView does not accept changes nothing on screen. Redrawing comes first because
// InitScrollbars reads the size it gives Picture1.
void Form2::SetZoom(float factor)
{
    if (mView.setZoomInRange(factor)) {
        RedrawImage();
        InitScrollbars();
    }
}

// Runs inside the caller's routine, so its step numbers continue those of RedrawImage. The zoom
// and the original size are set before the scaling that depends on them.
void Form2::BackToPageSize(Routine& routine)
{
    routine.step(124, [&] { mView.resetZoom(); });
    routine.step(126, [&] { mView.setOrigWidth(Zoom_Ori->innerWidthTwips()); });
    routine.step(128, [&] { mView.setOrigHeight(Zoom_Ori->innerHeightTwips()); });
    routine.step(130, [&] { mView.scaleWidth(); });
    routine.step(132, [&] { mView.scaleHeight(); });
}

void Form2::RedrawImage()
{
    Routine routine(QStringLiteral("Form2.RedrawImage"));
    // The new size is worked out before the canvas is touched, so that one found too large leaves
    // the old picture standing.
    routine.step(100, [&] { mView.scaleWidth(); });
    routine.step(102, [&] { mView.scaleHeight(); });
    if (routine.when(104, [&] { return mView.tooLarge(); })) {
        // Too large: back to the page's own size, and the canvas stays as it is.
        BackToPageSize(routine);
        return;
    }
    routine.step(106, [&] { Picture1->clearPicture(); });
    routine.step(108, [&] { Picture1->setWidthTwips(mView.zoomWidth()); });
    routine.step(110, [&] { Picture1->setHeightTwips(mView.zoomHeight()); });
    // Stretches the whole original onto the canvas. Painting from Zoom_Ori, not from the previous
    // result, keeps repeated zooming from adding up losses.
    routine.step(112, [&] {
        Picture1->paintPicture(Zoom_Ori->picture(), 0, 0, mView.zoomWidth(), mView.zoomHeight(), 0, 0,
                               mView.origWidth(), mView.origHeight());
    });
    routine.step(114, [&] { ApplyPointer(this, MousePointer::Default, mHandCursor); });
    routine.step(116, [&] { HScroll1->setValue(0); });
    routine.step(118, [&] { VScroll1->setValue(0); });
    // A bar is enabled only if the page is larger than the visible area: 9000 twips in 8000
    // scrolls, 8000 in 8000 does not.
    routine.step(120, [&] { HScroll1->setEnabled(Picture2->innerWidthTwips() < mView.zoomWidth()); });
    routine.step(122, [&] { VScroll1->setEnabled(Picture2->innerHeightTwips() < mView.zoomHeight()); });
}

}  // namespace vennamor
