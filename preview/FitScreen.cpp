// The preview on a screen too small for it: the page area gives up the room, the
// scroll bars show the rest of the page, and the buttons stay on screen.
#include "preview/FitScreen.h"
#include "preview/PreviewWindow.h"

#include "common/Twips.h"
#include "widgets/PictureBox.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vennamor {

QSize ShrinkToFit(const QSize& laidOut, const QSize& frame, const QSize& room, const QSize& spare)
{
    const auto missing = [](int need, int have, int most) { return std::clamp(need - have, 0, most); };
    return QSize(missing(laidOut.width() + frame.width(), room.width(), spare.width()),
                 missing(laidOut.height() + frame.height(), room.height(), spare.height()));
}

QRect FittedRect(const QRect& laidOut, const FitShare& share, const QSize& shrink)
{
    const auto part = [](double fraction, int pixels) { return int(std::lround(fraction * pixels)); };
    return QRect(laidOut.x() - part(share.moveX, shrink.width()),
                 laidOut.y() - part(share.moveY, shrink.height()),
                 laidOut.width() - part(share.loseWidth, shrink.width()),
                 laidOut.height() - part(share.loseHeight, shrink.height()));
}

QPoint InsideArea(const QPoint& at, const QSize& outer, const QRect& area)
{
    const int x = std::max(area.left(), std::min(at.x(), area.left() + area.width() - outer.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.top() + area.height() - outer.height()));
    return QPoint(x, y);
}

namespace {

// The page area keeps at least this much of its 622 x 495 pixels.
constexpr QSize kSmallestPageArea(200, 150);

// The window frame a window manager puts around our windows: the preview's own once
// it has been shown, else the main window's, else none known yet.
QSize FrameOf(const QWidget& window, const QWidget* mainWindow)
{
    for (const QWidget* w : {&window, mainWindow}) {
        if (w && w->isVisible() && w->frameGeometry().size() != w->size())
            return w->frameGeometry().size() - w->size();
    }
    return QSize(0, 0);
}

}  // namespace

// A screen may change while the window shows: an output set to another scale (on
// Wayland a common setting, and all its logical pixels change), another resolution.
void PreviewWindow::FollowScreen(QScreen* screen)
{
    if (screen == mFittedScreen)
        return;
    disconnect(mScreenWatch);
    mFittedScreen = screen;
    mScreenWatch = connect(screen, &QScreen::availableGeometryChanged, this, [this] {
        if (isVisible())
            FitToScreen();
    });
}

void PreviewWindow::FitToScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    FollowScreen(screen);
    const QRect area = screen->availableGeometry();
    const QSize frame = FrameOf(*this, mMainWindow);
    // Every control is placed from the layout's place, so fitting again (another
    // screen, another frame) never drifts.
    const QSize laidOut = size() + mFitShrink;
    const QSize spare = mPageFrame->size() + mFitShrink - kSmallestPageArea;
    const QSize shrink = ShrinkToFit(laidOut, frame, area.size(), spare.expandedTo(QSize(0, 0)));
    if (shrink != mFitShrink) {
        const struct {
            QWidget* control;
            FitShare share;
        } controls[] = {
            {mPageFrame, {0, 0, 1, 1}},      {mVerticalBar, {1, 0, 0, 1}},
            {mHorizontalBar, {0, 1, 1, 0}},  {mZoomFrame, {0, 1, 1, 0}},
            {mZoomInButton, {0, 0, 0.5, 0}}, {mZoomOutButton, {0.5, 0, 0.5, 0}},
            {mSaveButton, {0.5, 1, 0.5, 0}}, {mBackButton, {0, 1, 0.5, 0}},
        };
        for (const auto& c : controls) {
            const QRect laidRect =
                FittedRect(c.control->geometry(), c.share, QSize(-mFitShrink.width(), -mFitShrink.height()));
            const QRect fitted = FittedRect(laidRect, c.share, shrink);
            if (auto* box = qobject_cast<PictureBox*>(c.control))
                box->setGeometryTwips(
                    Twips::fromPixels(fitted.x()).twips(), Twips::fromPixels(fitted.y()).twips(),
                    Twips::fromPixels(fitted.width()).twips(), Twips::fromPixels(fitted.height()).twips());
            else
                c.control->setGeometry(fitted);
        }
        setFixedSize(laidOut - shrink);
        mFitShrink = shrink;
    }
    const QPoint at = InsideArea(pos(), size() + frame, area);
    if (at != pos())
        move(at);
}

}  // namespace vennamor
