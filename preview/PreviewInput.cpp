// The preview's keys, its wheel, and what screen readers are told about it.
#include "preview/PreviewWindow.h"

#include "widgets/Accessible.h"
#include "widgets/Keys.h"
#include "widgets/PictureBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace vennamor {

namespace {

// One notch of a wheel, in the units of QWheelEvent::angleDelta.
constexpr int kNotch = 120;

// Whole notches turned, the rest kept for the next turn (fine-grained wheels and
// touchpads send parts of a notch).
int TakeNotches(int& rest, int delta)
{
    rest += delta;
    const int notches = rest / kNotch;
    rest -= notches * kNotch;
    return notches;
}

// The wheel over the page and its scroll bars, and the page's keys wherever the focus
// is among them: the page keys go up and down from the scroll bars too (the focus
// starts on the one across), and the arrows keep their own directions there. The
// page moves through its scroll bars, so the bars always tell where it is.
class PageInput : public QObject {
public:
    explicit PageInput(PreviewWindow& form) : QObject(&form), mForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            return wheel(watched, static_cast<QWheelEvent*>(event));
        if (event->type() == QEvent::MouseButtonPress &&
            (watched == mForm.pageFrame() || watched == mForm.pageFrame()->clientArea()))
            mForm.pagePicture()->setFocus(Qt::MouseFocusReason);
        if (event->type() == QEvent::KeyPress && inPageArea(watched))
            return key(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ContextMenu &&
            (watched == mForm.pagePicture() || watched == mForm.pageFrame()) &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
            return pageMenuFromKeys();
        return false;
    }

private:
    bool wheel(QObject* over, QWheelEvent* event)
    {
        event->accept();
        const QPoint angle = event->angleDelta();
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        if (event->modifiers() & Qt::ControlModifier) {
            // As the zoom buttons, one press a notch: away from the user zooms in.
            const int notches = TakeNotches(mZoomRest, delta);
            for (int i = 0; i < std::abs(notches); ++i)
                PressIfUsable(notches > 0 ? mForm.zoomInButton() : mForm.zoomOutButton());
            return true;
        }
        const bool across =
            over == mForm.horizontalBar() ||
            (over != mForm.verticalBar() && ((event->modifiers() & Qt::ShiftModifier) || angle.y() == 0));
        QScrollBar* bar = across ? mForm.horizontalBar() : mForm.verticalBar();
        const int notches = TakeNotches(across ? mAcrossRest : mDownRest, delta);
        if (notches != 0 && bar->isEnabled())
            bar->setValue(bar->value() - notches * bar->singleStep());
        return true;
    }

    bool inPageArea(QObject* watched) const
    {
        return watched == mForm.pagePicture() || watched == mForm.pageFrame() ||
               watched == mForm.horizontalBar() || watched == mForm.verticalBar();
    }

    // The menu opens in the middle of what the viewport shows, wherever the page
    // stands in it.
    bool pageMenuFromKeys()
    {
        QWidget* view = mForm.pageFrame()->clientArea();
        mForm.ShowPageMenu(view->mapToGlobal(view->rect().center()));
        return true;
    }

    bool key(QKeyEvent* event)
    {
        if (event->modifiers() & ~Qt::KeypadModifier)
            return false;
        const struct {
            int key;
            QScrollBar* bar;
            QAbstractSlider::SliderAction action;
        } keys[] = {
            {Qt::Key_Left, mForm.horizontalBar(), QAbstractSlider::SliderSingleStepSub},
            {Qt::Key_Right, mForm.horizontalBar(), QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_Up, mForm.verticalBar(), QAbstractSlider::SliderSingleStepSub},
            {Qt::Key_Down, mForm.verticalBar(), QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_PageUp, mForm.verticalBar(), QAbstractSlider::SliderPageStepSub},
            {Qt::Key_PageDown, mForm.verticalBar(), QAbstractSlider::SliderPageStepAdd},
            {Qt::Key_Home, mForm.verticalBar(), QAbstractSlider::SliderToMinimum},
            {Qt::Key_End, mForm.verticalBar(), QAbstractSlider::SliderToMaximum},
        };
        for (const auto& k : keys) {
            if (event->key() != k.key)
                continue;
            if (k.bar->isEnabled())
                k.bar->triggerAction(k.action);
            return true;
        }
        return false;
    }

    PreviewWindow& mForm;
    int mAcrossRest = 0;
    int mDownRest = 0;
    int mZoomRest = 0;
};

}  // namespace

void PreviewWindow::CreateInput()
{
    auto* input = new PageInput(*this);
    for (QWidget* w : {static_cast<QWidget*>(mPagePicture), mPagePicture->clientArea(),
                       static_cast<QWidget*>(mPageFrame), mPageFrame->clientArea(),
                       static_cast<QWidget*>(mHorizontalBar), static_cast<QWidget*>(mVerticalBar)})
        w->installEventFilter(input);

    AddWindowKeys(
        this,
        {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)},
        [this] { PressIfUsable(mBackButton); });
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { PressIfUsable(mSaveButton); });
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                  [this] { PressIfUsable(mZoomInButton); });
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { PressIfUsable(mZoomOutButton); });
    // The desktops' other key for the menu of what has the focus.
    AddWindowKeys(this, {QKeySequence(Qt::SHIFT | Qt::Key_F10)}, [this] { OpenMenuOfFocus(this); });
    // Closing the preview ends the program, its document deleted as the close box
    // deletes it: Ctrl+W and Ctrl+Q do the same here.
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)},
                  [this] { close(); });
    FocusTabStartWhenShownAgain(this, mHorizontalBar);

    UseAccessibleDescriptions();
    SetAccessibleRole(this, QAccessible::Window);
    SetAccessibleRole(mPageFrame, QAccessible::Pane);
    SetAccessibleRole(mPagePicture, QAccessible::Graphic);
    mPageFrame->setAccessibleName(QStringLiteral("Label sheet view"));
    mPagePicture->setAccessibleName(QStringLiteral("Label sheet"));
    mHorizontalBar->setAccessibleName(QStringLiteral("Scroll the label sheet across"));
    mVerticalBar->setAccessibleName(QStringLiteral("Scroll the label sheet up and down"));
    // The caption's "<" is a picture of an arrow, not a word to read.
    backButton()->setAccessibleName(QStringLiteral("Back"));
}

void PreviewWindow::setLabelLines(const QStringList& lines)
{
    // The page alone: the viewport that holds it is no stop of its own, and a reader
    // that told both would read the sheet twice.
    pagePicture()->setAccessibleDescription(QStringLiteral("Thirty labels, each reading:\n") +
                                            lines.join(QLatin1Char('\n')));
}

}  // namespace vennamor
