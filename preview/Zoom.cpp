#include "preview/Form2.h"
#include "preview/PreviewMath.h"

#include "common/PictureBox.h"
#include "common/Pointer.h"
#include "common/Routine.h"

#include <QScrollBar>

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
    // Quarter steps are exact in single precision, so steps never drift.
    const float candidate = direction == 0 ? mZoom + 0.25f : mZoom - 0.25f;
    SetZoom(candidate);
}

void Form2::SetZoom(float factor)
{
    if (factor >= 0.25f && factor <= 4.0f) {
        mZoom = factor;
        RedrawImage();
        InitScrollbars();
    }
}

void Form2::RedrawImage()
{
    Routine routine(QStringLiteral("Form2.RedrawImage"));
    routine.step(100, [&] { mZoomWidth = ZoomedSize(mOrigWidth, mZoom); });
    routine.step(102, [&] { mZoomHeight = ZoomedSize(mOrigHeight, mZoom); });
    if (routine.when(104, [&] {
            return mZoomWidth >= kMaxZoomWidth || mZoomHeight >= kMaxZoomHeight;
        })) {
        // Too large: back to the page's own size, and the canvas stays as it is.
        routine.step(124, [&] { mZoom = 1.0f; });
        routine.step(126, [&] { mOrigWidth = BaseSize(Zoom_Ori->innerWidthTwips()); });
        routine.step(128, [&] { mOrigHeight = BaseSize(Zoom_Ori->innerHeightTwips()); });
        routine.step(130, [&] { mZoomWidth = ZoomedSize(mOrigWidth, 1.0f); });
        routine.step(132, [&] { mZoomHeight = ZoomedSize(mOrigHeight, 1.0f); });
        return;
    }
    routine.step(106, [&] { Picture1->clearPicture(); });
    routine.step(108, [&] { Picture1->setWidthTwips(mZoomWidth); });
    routine.step(110, [&] { Picture1->setHeightTwips(mZoomHeight); });
    routine.step(112, [&] {
        Picture1->paintPicture(Zoom_Ori->picture(), 0, 0, mZoomWidth, mZoomHeight, 0, 0,
                               mOrigWidth, mOrigHeight);
    });
    routine.step(114, [&] { ApplyPointer(this, MousePointer::Default, mHandCursor); });
    routine.step(116, [&] { HScroll1->setValue(0); });
    routine.step(118, [&] { VScroll1->setValue(0); });
    routine.step(120, [&] { HScroll1->setEnabled(Picture2->innerWidthTwips() < mZoomWidth); });
    routine.step(122, [&] { VScroll1->setEnabled(Picture2->innerHeightTwips() < mZoomHeight); });
}
