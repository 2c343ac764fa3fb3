// The preview's keys, its wheel, and what screen readers are told about it.
#include "preview/Form2.h"

#include "common/Accessible.h"
#include "common/Keys.h"
#include "common/PictureBox.h"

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
    explicit PageInput(Form2& form) : QObject(&form), mForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            return wheel(watched, static_cast<QWheelEvent*>(event));
        if (event->type() == QEvent::MouseButtonPress &&
            (watched == mForm.Picture2 || watched == mForm.Picture2->clientArea()))
            mForm.Picture1->setFocus(Qt::MouseFocusReason);
        if (event->type() == QEvent::KeyPress && inPageArea(watched))
            return key(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ContextMenu &&
            (watched == mForm.Picture1 || watched == mForm.Picture2) &&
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
                PressIfUsable(notches > 0 ? mForm.PushButton1 : mForm.PushButton2);
            return true;
        }
        const bool across =
            over == mForm.HScroll1 ||
            (over != mForm.VScroll1 && ((event->modifiers() & Qt::ShiftModifier) || angle.y() == 0));
        QScrollBar* bar = across ? mForm.HScroll1 : mForm.VScroll1;
        const int notches = TakeNotches(across ? mAcrossRest : mDownRest, delta);
        if (notches != 0 && bar->isEnabled())
            bar->setValue(bar->value() - notches * bar->singleStep());
        return true;
    }

    bool inPageArea(QObject* watched) const
    {
        return watched == mForm.Picture1 || watched == mForm.Picture2 || watched == mForm.HScroll1 ||
               watched == mForm.VScroll1;
    }

    // The menu opens in the middle of what the viewport shows, wherever the page
    // stands in it.
    bool pageMenuFromKeys()
    {
        QWidget* view = mForm.Picture2->clientArea();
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
            {Qt::Key_Left, mForm.HScroll1, QAbstractSlider::SliderSingleStepSub},
            {Qt::Key_Right, mForm.HScroll1, QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_Up, mForm.VScroll1, QAbstractSlider::SliderSingleStepSub},
            {Qt::Key_Down, mForm.VScroll1, QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_PageUp, mForm.VScroll1, QAbstractSlider::SliderPageStepSub},
            {Qt::Key_PageDown, mForm.VScroll1, QAbstractSlider::SliderPageStepAdd},
            {Qt::Key_Home, mForm.VScroll1, QAbstractSlider::SliderToMinimum},
            {Qt::Key_End, mForm.VScroll1, QAbstractSlider::SliderToMaximum},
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

    Form2& mForm;
    int mAcrossRest = 0;
    int mDownRest = 0;
    int mZoomRest = 0;
};

}  // namespace

void Form2::CreateInput()
{
    auto* input = new PageInput(*this);
    for (QWidget* w :
         {static_cast<QWidget*>(Picture1), Picture1->clientArea(), static_cast<QWidget*>(Picture2),
          Picture2->clientArea(), static_cast<QWidget*>(HScroll1), static_cast<QWidget*>(VScroll1)})
        w->installEventFilter(input);

    AddWindowKeys(
        this,
        {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)},
        [this] { PressIfUsable(PushButton8); });
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { PressIfUsable(PushButton6); });
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                  [this] { PressIfUsable(PushButton1); });
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { PressIfUsable(PushButton2); });
    // The desktops' other key for the menu of what has the focus.
    AddWindowKeys(this, {QKeySequence(Qt::SHIFT | Qt::Key_F10)}, [this] { OpenMenuOfFocus(this); });
    // Closing the preview ends the program, its document deleted as the close box
    // deletes it: Ctrl+W and Ctrl+Q do the same here.
    AddWindowKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)},
                  [this] { close(); });
    FocusTabStartWhenShownAgain(this, HScroll1);

    UseAccessibleDescriptions();
    SetAccessibleRole(this, QAccessible::Window);
    SetAccessibleRole(Picture2, QAccessible::Pane);
    SetAccessibleRole(Picture1, QAccessible::Graphic);
    Picture2->setAccessibleName(QStringLiteral("Label sheet view"));
    Picture1->setAccessibleName(QStringLiteral("Label sheet"));
    HScroll1->setAccessibleName(QStringLiteral("Scroll the label sheet across"));
    VScroll1->setAccessibleName(QStringLiteral("Scroll the label sheet up and down"));
    // The caption's "<" is a picture of an arrow, not a word to read.
    PushButton8->setAccessibleName(QStringLiteral("Back"));
}

void Form2::setLabelLines(const QStringList& lines)
{
    // The page alone: the viewport that holds it is no stop of its own, and a reader
    // that told both would read the sheet twice.
    Picture1->setAccessibleDescription(QStringLiteral("Thirty labels, each reading:\n") +
                                       lines.join(QLatin1Char('\n')));
}

}  // namespace vennamor
