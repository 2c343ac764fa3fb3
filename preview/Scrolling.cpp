#include "preview/Form2.h"
#include "preview/PreviewMath.h"

#include "common/PictureBox.h"
#include "common/Routine.h"

#include <QScrollBar>

#include <cmath>

namespace {

// Sets up one scroll bar for a page `page` twips long in a viewport `viewport` twips
// long (outer size). Returns the twips per scroll unit: 0 (fits), 1 or 10.
qint16 SetUpScrollBar(QScrollBar* bar, double page, double viewport)
{
    if (page <= viewport) {
        bar->setEnabled(false);
        return 0;
    }
    const float overhang = float(page) - float(viewport);
    bar->setEnabled(true);
    // The maximum is kept in 32 bits: a page too large to zoom keeps its own size, and
    // its range may pass what 16 bits hold.
    if (overhang <= 100.0f) {
        bar->setMaximum(RoundToInt32(overhang));
        return 1;
    }
    bar->setMaximum(RoundToInt32(overhang / 10.0f));
    return 10;
}

} // namespace

void Form2::InitScrollbars()
{
    Picture1->setTopTwips(0);
    Picture1->setLeftTwips(0);

    const qint16 hFactor =
        SetUpScrollBar(HScroll1, Picture1->widthTwips(), Picture2->widthTwips());
    mHScrollFactor = hFactor;
    if (hFactor != 0)
        HScroll1->setValue(0);

    const qint16 vFactor =
        SetUpScrollBar(VScroll1, Picture1->heightTwips(), Picture2->heightTwips());
    mVScrollFactor = vFactor;
    if (vFactor != 0)
        VScroll1->setValue(0);
}

// The product is formed in 32 bits: factor 10 times the range of a large page passes
// what 16 bits hold.
void Form2::HScroll1_Change()
{
    Picture1->setLeftTwips(-(qint32(mHScrollFactor) * qint32(HScroll1->value())));
}

void Form2::VScroll1_Change()
{
    Picture1->setTopTwips(-(qint32(mVScrollFactor) * qint32(VScroll1->value())));
}

void Form2::picture1_MouseDown(int /*button*/, int /*shift*/, float x, float y)
{
    Routine routine(QStringLiteral("Form2.picture1_MouseDown"));
    routine.step(100, [&] { mDownX = x; });
    routine.step(102, [&] { mDownY = y; });
}

void Form2::picture1_MouseMove(int button, int /*shift*/, float x, float y)
{
    Routine routine(QStringLiteral("Form2.picture1_MouseMove"));
    if (routine.jumpIf(100, [&] { return button == 0; }))
        return;

    float newLeft = 0.0f;
    float newTop = 0.0f;
    // x and y are measured on the moving page, so the grabbed point stays under the
    // pointer until an edge of the page meets the viewport's inner edge.
    routine.step(104, [&] { newLeft = float(Picture1->leftTwips()) - mDownX + x; });
    if (routine.when(106, [&] { return newLeft > 0.0f; })) {
        routine.step(108, [&] { newLeft = 0.0f; });
    } else if (routine.when(110, [&] {
                   return float(Picture2->innerWidthTwips()) - float(Picture1->widthTwips()) >
                          newLeft;
               })) {
        routine.step(112, [&] {
            newLeft = float(Picture2->innerWidthTwips()) - float(Picture1->widthTwips());
        });
    }
    routine.step(114, [&] { newTop = float(Picture1->topTwips()) - mDownY + y; });
    if (routine.when(116, [&] { return newTop > 0.0f; })) {
        routine.step(118, [&] { newTop = 0.0f; });
    } else if (routine.when(120, [&] {
                   return float(Picture2->innerHeightTwips()) - float(Picture1->heightTwips()) >
                          newTop;
               })) {
        routine.step(122, [&] {
            newTop = float(Picture2->innerHeightTwips()) - float(Picture1->heightTwips());
        });
    }
    routine.step(124, [&] { Picture1->moveTwips(newLeft, newTop); });
}

void Form2::Picture1_MouseUp(int /*button*/, int /*shift*/, float /*x*/, float /*y*/)
{
    Routine routine(QStringLiteral("Form2.Picture1_MouseUp"));
    qint32 h = 0;
    qint32 v = 0;
    bool haveH = false;
    bool haveV = false;
    if (routine.when(100, [&] { return Picture1->widthTwips() > Picture2->widthTwips(); })) {
        routine.step(100, [&] {
            const float overhang = float(Picture1->widthTwips()) - float(Picture2->widthTwips());
            h = RoundToInt32(std::fabs(float(Picture1->leftTwips())) / overhang * 100.0f);
            haveH = true;
        });
    }
    if (routine.when(102, [&] { return Picture1->heightTwips() > Picture2->heightTwips(); })) {
        routine.step(102, [&] {
            const float overhang =
                float(Picture1->heightTwips()) - float(Picture2->heightTwips());
            v = RoundToInt32(std::fabs(float(Picture1->topTwips())) / overhang * 100.0f);
            haveV = true;
        });
    }
    if (haveH)
        routine.step(104, [&] { SetHScrollbarByPercent(HScroll1, RoundToInt16(h)); });
    if (haveV)
        routine.step(106, [&] { SetVScrollbarByPercent(VScroll1, RoundToInt16(v)); });
}

void Form2::SetHScrollbarByPercent(QScrollBar* HScrollbar, qint16 percent)
{
    if (percent < 0 || percent > 100)
        return;
    HScrollbar->setValue(RoundToInt32(double(percent) / 100.0 * double(HScrollbar->maximum())));
}

void Form2::SetVScrollbarByPercent(QScrollBar* VScrollbar, qint16 percent)
{
    if (percent < 0 || percent > 100)
        return;
    VScrollbar->setValue(RoundToInt32(double(percent) / 100.0 * double(VScrollbar->maximum())));
}
