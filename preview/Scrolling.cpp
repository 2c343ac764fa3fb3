/*
 * Keeps the page picture's place in its frame and the two scroll bars in step, in both directions.
 * A moved bar places the picture through mView; a drag places the picture directly, and the bars
 * catch up when the button is released. InitScrollbars sets the bars' ranges from the sizes of
 * picture and frame, so it has to run again after either size changes.
 */
#include "preview/PageView.h"
#include "preview/PreviewMath.h"
#include "preview/PreviewWindow.h"

#include "common/Routine.h"
#include "preview/PreviewWindowReportSites.h"
#include "widgets/PictureBox.h"

#include <QScrollBar>

namespace vennamor {

namespace {

// Sets up one scroll bar for the range the page needs, in a viewport that shows
// `visible` twips of it. The steps follow the factor, so that an arrow or a page
// moves the page as far at every zoom.
void ApplyRange(QScrollBar* bar, const PageView::ScrollRange& range, double visible)
{
    // A factor of 0 turns the bar off and leaves its maximum, steps and value as they were.
    if (range.factor == 0) {
        bar->setEnabled(false);
        return;
    }
    bar->setEnabled(true);
    bar->setMaximum(range.maximum);
    bar->setSingleStep(PageView::NotchUnits(visible, range.factor));
    bar->setPageStep(PageView::PageUnits(visible, range.factor));
    // Matches the page, which InitScrollbars has put at 0, 0 before it calls this.
    bar->setValue(0);
}

}  // namespace

// Puts the page back at its top left corner, then fits each bar. The range is worked out from the
// frame's widthTwips and heightTwips, the arrow and page steps from its inner size.
void PreviewWindow::InitScrollbars()
{
    mPagePicture->setTopTwips(0);
    mPagePicture->setLeftTwips(0);
    ApplyRange(mHorizontalBar, mView.fitHorizontally(mPagePicture->widthTwips(), mPageFrame->widthTwips()),
               mPageFrame->innerWidthTwips());
    ApplyRange(mVerticalBar, mView.fitVertically(mPagePicture->heightTwips(), mPageFrame->heightTwips()),
               mPageFrame->innerHeightTwips());
}

void PreviewWindow::horizontalBarMoved()
{
    mPagePicture->setLeftTwips(mView.leftAt(mHorizontalBar->value()));
}

void PreviewWindow::verticalBarMoved()
{
    mPagePicture->setTopTwips(mView.topAt(mVerticalBar->value()));
}

// Keeps the grabbed point in mView, where pageDragged finds it: the drag itself passes on only the
// page's present edge and the pointer's place.
void PreviewWindow::pagePressed(int /*button*/, int /*shift*/, float x, float y)
{
    Routine routine(PreviewWindowSites::kPagePressed);
    routine.step(100, [&] { mView.grabX(x); });
    routine.step(102, [&] { mView.grabY(y); });
}

// Moves the page with the pointer while a button is down, each axis held between LowestEdge and 0.
// If LowestEdge gives -4000, a new left of 150 becomes 0 and one of -4500 becomes -4000.
void PreviewWindow::pageDragged(int button, int /*shift*/, float x, float y)
{
    Routine routine(PreviewWindowSites::kPageDragged);
    if (routine.jumpIf(100, [&] { return button == 0; }))
        return;

    float newLeft = 0.0f;
    float newTop = 0.0f;
    routine.step(104, [&] { newLeft = mView.draggedLeft(mPagePicture->leftTwips(), x); });
    if (routine.when(106, [&] { return newLeft > 0.0f; })) {
        routine.step(108, [&] { newLeft = 0.0f; });
    } else if (routine.when(110, [&] {
                   return PageView::LowestEdge(mPageFrame->innerWidthTwips(), mPagePicture->widthTwips()) >
                          newLeft;
               })) {
        routine.step(112, [&] {
            newLeft = PageView::LowestEdge(mPageFrame->innerWidthTwips(), mPagePicture->widthTwips());
        });
    }
    routine.step(114, [&] { newTop = mView.draggedTop(mPagePicture->topTwips(), y); });
    if (routine.when(116, [&] { return newTop > 0.0f; })) {
        routine.step(118, [&] { newTop = 0.0f; });
    } else if (routine.when(120, [&] {
                   return PageView::LowestEdge(mPageFrame->innerHeightTwips(), mPagePicture->heightTwips()) >
                          newTop;
               })) {
        routine.step(122, [&] {
            newTop = PageView::LowestEdge(mPageFrame->innerHeightTwips(), mPagePicture->heightTwips());
        });
    }
    // Both edges move in one call, after both have been limited. The bars keep their old values
    // until pageReleased.
    routine.step(124, [&] { mPagePicture->moveTwips(newLeft, newTop); });
}

// Brings the bars to where the drag left the page. An axis on which the page is no larger than the
// frame is passed over, and its bar is not touched.
void PreviewWindow::pageReleased(int /*button*/, int /*shift*/, float /*x*/, float /*y*/)
{
    Routine routine(PreviewWindowSites::kPageReleased);
    qint32 h = 0;
    qint32 v = 0;
    bool haveH = false;
    bool haveV = false;
    if (routine.when(100, [&] { return mPagePicture->widthTwips() > mPageFrame->widthTwips(); })) {
        routine.step(100, [&] {
            h = PageView::PercentAt(mPagePicture->leftTwips(), mPagePicture->widthTwips(),
                                    mPageFrame->widthTwips());
            // Set after the percentage, in the same step: if PercentAt throws, the bar is not
            // moved to a place that was never worked out.
            haveH = true;
        });
    }
    if (routine.when(102, [&] { return mPagePicture->heightTwips() > mPageFrame->heightTwips(); })) {
        routine.step(102, [&] {
            v = PageView::PercentAt(mPagePicture->topTwips(), mPagePicture->heightTwips(),
                                    mPageFrame->heightTwips());
            haveV = true;
        });
    }
    if (haveH)
        routine.step(104, [&] { SetHScrollbarByPercent(mHorizontalBar, RoundToInt16(h)); });
    if (haveV)
        routine.step(106, [&] { SetVScrollbarByPercent(mVerticalBar, RoundToInt16(v)); });
}

void PreviewWindow::SetHScrollbarByPercent(QScrollBar* HScrollbar, qint16 percent)
{
    SetScrollbarByPercent(HScrollbar, percent);
}

void PreviewWindow::SetVScrollbarByPercent(QScrollBar* VScrollbar, qint16 percent)
{
    SetScrollbarByPercent(VScrollbar, percent);
}

void PreviewWindow::SetScrollbarByPercent(QScrollBar* bar, qint16 percent)
{
    // The percentage is taken of the bar's present maximum; when ValueAtPercent gives no value,
    // the bar stays where it is.
    if (const std::optional<qint32> value = PageView::ValueAtPercent(percent, bar->maximum()))
        bar->setValue(*value);
}

}  // namespace vennamor
