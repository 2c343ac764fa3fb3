/*
 * Moves the page, Picture1, inside its viewport, Picture2, by scroll bar or by dragging. A bar's
 * value goes through mView to become the page's left or top. A drag works the other way round: the
 * press records the grab point in mView, each move shifts Picture1 directly, and the release turns
 * the final position into percentages that set the bars.
 */
#include "preview/Form2.h"
#include "preview/PageView.h"
#include "preview/PreviewMath.h"

#include "common/PictureBox.h"
#include "common/Routine.h"

#include <QScrollBar>

namespace vennamor {

namespace {

// Sets up one scroll bar for the range the page needs, in a viewport that shows
// `visible` twips of it. The steps follow the factor, so that an arrow or a page
// moves the page as far at every zoom.
void ApplyRange(QScrollBar* bar, const PageView::ScrollRange& range, double visible)
{
    // A factor of 0 means there is nothing to scroll on this axis; the bar keeps its old maximum
    // and value, merely disabled.
    if (range.factor == 0) {
        bar->setEnabled(false);
        return;
    }
    bar->setEnabled(true);
    bar->setMaximum(range.maximum);
    bar->setSingleStep(PageView::NotchUnits(visible, range.factor));
    bar->setPageStep(PageView::PageUnits(visible, range.factor));
    bar->setValue(0);
}

}  // namespace

// Puts the page back at the top left corner and fits both bars to its present size, so Picture1
// must already have its new width and height.
void Form2::InitScrollbars()
{
    Picture1->setTopTwips(0);
    Picture1->setLeftTwips(0);
    ApplyRange(HScroll1, mView.fitHorizontally(Picture1->widthTwips(), Picture2->widthTwips()),
               Picture2->innerWidthTwips());
    ApplyRange(VScroll1, mView.fitVertically(Picture1->heightTwips(), Picture2->heightTwips()),
               Picture2->innerHeightTwips());
}

void Form2::HScroll1_Change()
{
    Picture1->setLeftTwips(mView.leftAt(HScroll1->value()));
}

void Form2::VScroll1_Change()
{
    Picture1->setTopTwips(mView.topAt(VScroll1->value()));
}

void Form2::picture1_MouseDown(int /*button*/, int /*shift*/, float x, float y)
{
    Routine routine(QStringLiteral("Form2.picture1_MouseDown"));
    routine.step(100, [&] { mView.grabX(x); });
    routine.step(102, [&] { mView.grabY(y); });
}

void Form2::picture1_MouseMove(int button, int /*shift*/, float x, float y)
{
    Routine routine(QStringLiteral("Form2.picture1_MouseMove"));
    // Pointer movement with no button held is not a drag.
    if (routine.jumpIf(100, [&] { return button == 0; }))
        return;

    float newLeft = 0.0f;
    float newTop = 0.0f;
    routine.step(104, [&] { newLeft = mView.draggedLeft(Picture1->leftTwips(), x); });
    // Keeps the left edge between LowestEdge and 0. With a LowestEdge of -4000, a drag to 150
    // stops at 0 and one to -4500 stops at -4000. The top edge is limited the same way below.
    if (routine.when(106, [&] { return newLeft > 0.0f; })) {
        routine.step(108, [&] { newLeft = 0.0f; });
    } else if (routine.when(110, [&] {
                   return PageView::LowestEdge(Picture2->innerWidthTwips(), Picture1->widthTwips()) > newLeft;
               })) {
        routine.step(112, [&] {
            newLeft = PageView::LowestEdge(Picture2->innerWidthTwips(), Picture1->widthTwips());
        });
    }
    routine.step(114, [&] { newTop = mView.draggedTop(Picture1->topTwips(), y); });
    if (routine.when(116, [&] { return newTop > 0.0f; })) {
        routine.step(118, [&] { newTop = 0.0f; });
    } else if (routine.when(120, [&] {
                   return PageView::LowestEdge(Picture2->innerHeightTwips(), Picture1->heightTwips()) >
                          newTop;
               })) {
        routine.step(122, [&] {
            newTop = PageView::LowestEdge(Picture2->innerHeightTwips(), Picture1->heightTwips());
        });
    }
    // Both axes move in one call, after both limits have been applied.
    routine.step(124, [&] { Picture1->moveTwips(newLeft, newTop); });
}

void Form2::Picture1_MouseUp(int /*button*/, int /*shift*/, float /*x*/, float /*y*/)
{
    Routine routine(QStringLiteral("Form2.Picture1_MouseUp"));
    qint32 h = 0;
    qint32 v = 0;
    // Each flag is set only after its percentage has been worked out, so an axis on which the page
    // fits, or whose calculation fails, leaves its bar untouched.
    bool haveH = false;
    bool haveV = false;
    if (routine.when(100, [&] { return Picture1->widthTwips() > Picture2->widthTwips(); })) {
        routine.step(100, [&] {
            h = PageView::PercentAt(Picture1->leftTwips(), Picture1->widthTwips(), Picture2->widthTwips());
            haveH = true;
        });
    }
    if (routine.when(102, [&] { return Picture1->heightTwips() > Picture2->heightTwips(); })) {
        routine.step(102, [&] {
            v = PageView::PercentAt(Picture1->topTwips(), Picture1->heightTwips(), Picture2->heightTwips());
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
    SetScrollbarByPercent(HScrollbar, percent);
}

void Form2::SetVScrollbarByPercent(QScrollBar* VScrollbar, qint16 percent)
{
    SetScrollbarByPercent(VScrollbar, percent);
}

// The percentage is taken of the bar's current maximum, the one ApplyRange set; when
// ValueAtPercent gives no value, the bar stays where it is.
void Form2::SetScrollbarByPercent(QScrollBar* bar, qint16 percent)
{
    if (const std::optional<qint32> value = PageView::ValueAtPercent(percent, bar->maximum()))
        bar->setValue(*value);
}

}  // namespace vennamor
