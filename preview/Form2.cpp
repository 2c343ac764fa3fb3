#include "preview/Form2.h"

#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Controls.h"
#include "common/FileHelpers.h"
#include "common/HandCursor.h"
#include "common/PictureBox.h"
#include "common/Pointer.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/ProgramIcon.h"
#include "common/Routine.h"
#include "common/Skin.h"
#include "common/TwipRect.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <utility>

namespace vennamor {

namespace {

// The bar starts disabled, and PageInput asks isEnabled() before it moves a bar, so wheel and keys
// do nothing until the bar is enabled. The range is only a starting one: PageView works out ranges
// in 32 bits, and they may pass 32767.
QScrollBar* MakeScrollBar(Qt::Orientation orientation, QWidget* parent, const TwipRect& rect)
{
    QScrollBar* bar = NewScrollBar(orientation, parent);
    bar->setGeometry(rect.pixelsRounded());
    bar->setRange(0, 32767);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(0);
    // The page moves once, when the scroll box is released.
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setEnabled(false);
    return bar;
}

}  // namespace

// The order matters: the menu and the input attach themselves to controls that CreateControls
// makes, so those pointers must be set first.
Form2::Form2(QWidget* parent) : QWidget(parent, Qt::Window)
{
    CreateControls();
    CreatePageMenu();
    CreateInput();
    Form_Load();
}

// The controls, the actions and the handlers object are children of the window, so Qt deletes them
// with it.
Form2::~Form2() = default;

void Form2::CreateControls()
{
    // CustomizeWindowHint drops the default title bar buttons, so only those listed appear; there
    // is no maximize button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // At 15 twips to the pixel, 9840 by 9390 twips make 656 by 626 pixels.
    setFixedSize(Twips::fromTwips(9840).pixelsRounded(), Twips::fromTwips(9390).pixelsRounded());
    setFont(WindowFont());
    SetWhiteBackground(this);
    // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent could not
    // bring the arrow back when the pointer merely leaves a button.
    setMouseTracking(true);
    CreateZoomControls();
    CreatePageControls();
    PushButton6 = MakePushButton(this, QStringLiteral("Save Results To Word File"),
                                 TwipRect::fromTwips(4920, 8850, 4800, 405));
    PushButton8 = MakePushButton(this, QStringLiteral("< Back"), TwipRect::fromTwips(120, 8850, 4680, 405));
    for (QPushButton* button : {PushButton1, PushButton2, PushButton6, PushButton8})
        button->installEventFilter(this);
    // Naming, tab order and connections use every control pointer, so they wait until the last
    // button exists.
    NameAndOrderControls();
    ConnectControls();

    // primaryScreen() is null when there is no screen, and the window then keeps its default
    // place. In an available area of 1920 by 1040 at the origin, the centre (959, 519) less half
    // the window (328, 313) gives (631, 206).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void Form2::CreateZoomControls()
{
    Zoom_Ori = new PictureBox(this);
    Zoom_Ori->setBorderStyle(PictureBox::BorderStyle::Sunken3D);
    Zoom_Ori->setBackColor(Qt::white);
    Zoom_Ori->setGeometryTwips(10320, 480, 735, 375);
    Zoom_Ori->hide();
    // It only keeps the page at its own size, out of sight: no stop, and no nameless
    // object for a screen reader.
    Zoom_Ori->setFocusPolicy(Qt::NoFocus);
    Zoom_Ori->setAccessibleName(QStringLiteral("Label sheet at its own size"));

    Frame1 = new QGroupBox(QStringLiteral("Zoom:"), this);
    Frame1->setGeometry(TwipRect::fromTwips(120, 7860, 9600, 855).pixelsRounded());
    SetWhiteBackground(Frame1);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    PushButton1 = MakePushButton(Frame1, QStringLiteral("Zoom In"), TwipRect::fromTwips(240, 300, 4440, 405));
    PushButton2 =
        MakePushButton(Frame1, QStringLiteral("Zoom Out"), TwipRect::fromTwips(4800, 300, 4560, 405));
}

// The page's frame, the page in it and the scroll bars beside it.
void Form2::CreatePageControls()
{
    Picture2 = new PictureBox(this);
    Picture2->setBorderStyle(PictureBox::BorderStyle::Single);
    Picture2->setBackColor(Qt::white);
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPointSizeF(8.25);
    Picture2->setFont(boxFont);
    Picture2->setCursor(Qt::SizeAllCursor);
    Picture2->setGeometryTwips(120, 120, 9330, 7425);
    // The page is the one stop of the page area; a click beside it gives the page the
    // focus (PreviewInput.cpp).
    Picture2->setFocusPolicy(Qt::NoFocus);

    Picture1 = new PictureBox(Picture2->clientArea());
    Picture1->setAutoSize(true);
    Picture1->setBackColor(QPalette().color(QPalette::Base));
    Picture1->setFont(boxFont);
    Picture1->setCursor(Qt::ArrowCursor);
    Picture1->setGeometryTwips(0, -30, 2340, 3435);

    VScroll1 = MakeScrollBar(Qt::Vertical, this, TwipRect::fromTwips(9450, 120, 255, 7425));
    HScroll1 = MakeScrollBar(Qt::Horizontal, this, TwipRect::fromTwips(120, 7545, 9330, 255));
}

void Form2::NameAndOrderControls()
{
    // The controls carry their names, for style sheets and for finding them.
    const std::pair<QWidget*, const char*> names[] = {
        {Zoom_Ori, "Zoom_Ori"},       {Frame1, "Frame1"},     {PushButton1, "PushButton1"},
        {PushButton2, "PushButton2"}, {Picture2, "Picture2"}, {Picture1, "Picture1"},
        {VScroll1, "VScroll1"},       {HScroll1, "HScroll1"}, {PushButton6, "PushButton6"},
        {PushButton8, "PushButton8"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("Form2"));

    // The viewport and the hidden page take no focus, so they stand out of the order.
    QWidget::setTabOrder(HScroll1, VScroll1);
    QWidget::setTabOrder(VScroll1, Picture1);
    QWidget::setTabOrder(Picture1, PushButton1);
    QWidget::setTabOrder(PushButton1, PushButton2);
    QWidget::setTabOrder(PushButton2, PushButton6);
    QWidget::setTabOrder(PushButton6, PushButton8);
}

void Form2::ConnectControls()
{
    // A receiver of a control's signal is told to screen readers as controlled by it;
    // the window is none of that, so the handlers hang on an object no reader sees.
    auto* handlers = new QObject(this);
    connect(PushButton1, &QPushButton::clicked, handlers, [this] { PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, handlers, [this] { PushButton2_Click(); });
    connect(PushButton6, &QPushButton::clicked, handlers, [this] { PushButton6_Click(); });
    connect(PushButton8, &QPushButton::clicked, handlers, [this] { PushButton8_Click(); });
    // valueChanged also fires when code sets the value, so the wheel and the keys of PageInput
    // move the page through these same handlers.
    connect(HScroll1, &QScrollBar::valueChanged, handlers, [this] { HScroll1_Change(); });
    connect(VScroll1, &QScrollBar::valueChanged, handlers, [this] { VScroll1_Change(); });
    connect(Picture1, &PictureBox::mouseDown, this, &Form2::picture1_MouseDown);
    connect(Picture1, &PictureBox::mouseMove, this, &Form2::picture1_MouseMove);
    connect(Picture1, &PictureBox::mouseUp, this, &Form2::Picture1_MouseUp);
}

void Form2::HandOver(Routine& routine, const HandOverLines& lines, const std::function<QImage()>& page,
                     HeldDocument document)
{
    routine.step(lines.picture, [&] { Picture1->setPicture(page()); });
    routine.step(lines.wordFile, [&] {
        mDocument = std::move(document);
        // A new sheet: all thirty labels are on it.
        mLabelRange = LabelRange();
    });
    routine.step(lines.show, [&] {
        FitToScreen();
        show();
        raise();
        activateWindow();
    });
    // A preview without a main window (on its own in a test) has none to hide.
    routine.step(lines.hideMainWindow, [&] {
        if (mMainWindow)
            mMainWindow->hide();
    });
}

void Form2::Form_Load()
{
    Routine routine(QStringLiteral("Form2.Form_Load"));
    routine.step(100, [&] { mFirstActivate = true; });
    routine.step(102, [&] { UseSystemFaceColors(this); });
    routine.step(104, [&] { setWindowTitle(ProductName()); });
    routine.step(104, [&] { setWindowIcon(ProgramIcon()); });
    const QString cursorFile = ProgramFolder() + QStringLiteral("/HAND-M.CUR");
    // Without the file, mHandCursor stays empty; users of handCursor() must expect that.
    if (routine.when(108, [&] { return FileExists(cursorFile); }))
        routine.step(110, [&] { mHandCursor = LoadCursorFile(cursorFile); });
}

bool Form2::event(QEvent* event)
{
    // A box shown from inside the set-up hands the activation back when it closes;
    // that must not start the set-up a second time. An activation that arrives after
    // "< Back" has hidden the window belongs to no page: the next page is set up
    // when it is shown.
    if (event->type() == QEvent::WindowActivate && !mInActivate && isVisible()) {
        mInActivate = true;
        Form_Activate();
        mInActivate = false;
    }
    return QWidget::event(event);
}

// Later activations, such as a return from another program, skip the block, so the user's zoom and
// scroll position survive them.
void Form2::Form_Activate()
{
    Routine routine(QStringLiteral("Form2.Form_Activate"));
    if (routine.when(100, [&] { return mFirstActivate; })) {
        routine.step(104, [&] { Picture1->setAutoRedraw(true); });
        routine.step(106, [&] { Picture1->setAutoSize(true); });
        routine.step(110, [&] { Picture1->setBackColor(QColor(255, 255, 255)); });
        routine.step(114, [&] { Zoom_Ori->setAutoRedraw(true); });
        routine.step(116, [&] { Zoom_Ori->hide(); });
        // Zoom_Ori gets the page's size and picture before BackToPageSize runs, so that an
        // unscaled copy exists while Picture1 is zoomed.
        routine.step(118, [&] { Zoom_Ori->setWidthTwips(Picture1->widthTwips()); });
        routine.step(120, [&] { Zoom_Ori->setHeightTwips(Picture1->heightTwips()); });
        routine.step(122, [&] { Zoom_Ori->setPicture(Picture1->picture()); });
        BackToPageSize(routine);
        routine.step(134, [&] { RedrawImage(); });
        // Comes after the page has its size, since a scroll range is the page's length less the
        // viewport's: an overhang of 3000 twips gives factor 10 and maximum 300.
        routine.step(136, [&] { InitScrollbars(); });
    }
    routine.step(138, [&] { mFirstActivate = false; });
}

void Form2::PushButton8_Click()
{
    Routine routine(QStringLiteral("Form2.PushButton8_Click"));
    // The path is read before release() gives the document up.
    routine.step(102, [&] {
        DeleteFileQuietly(mDocument.path());
        mDocument.release();
    });
    routine.step(104, [&] {
        if (!mMainWindow)
            throw AppError(QStringLiteral("There is no main window to go back to."));
        mMainWindow->show();
        mMainWindow->activateWindow();
    });
    routine.step(106, [&] { hide(); });
    // Set only after hide(): an activation while the window was still visible would run the set-up
    // for the old page and clear the flag, leaving the next page without one.
    routine.step(106, [&] { mFirstActivate = true; });
}

// Form_Unload ends the program, so the document has to be deleted before it. Ctrl+W and Ctrl+Q
// arrive here too, through close().
void Form2::closeEvent(QCloseEvent* event)
{
    Form_QueryUnload();
    event->accept();
    Form_Unload();
}

void Form2::Form_QueryUnload()
{
    Routine routine(QStringLiteral("Form2.Form_QueryUnload"));
    routine.step(100, [&] {
        DeleteFileQuietly(mDocument.path());
        mDocument.release();
    });
    // Lets events still waiting be handled before the program ends; handlers may therefore run
    // here with the document already released.
    routine.step(102, [&] { QCoreApplication::processEvents(); });
    routine.step(104, [&] { QCoreApplication::processEvents(); });
}

void Form2::Form_Unload()
{
    EndProgramNow();
}

void Form2::ShowHandPointer()
{
    // A wait pointer means work is going on, and moving the mouse must not replace it.
    if (cursor().shape() == Qt::WaitCursor)
        return;
    ApplyPointer(this, MousePointer::Custom, mHandCursor);
}

void Form2::ShowArrowPointer()
{
    if (cursor().shape() == Qt::WaitCursor)
        return;
    ApplyPointer(this, MousePointer::Default, mHandCursor);
}

void Form2::mouseMoveEvent(QMouseEvent* event)
{
    // Moves that a child passed on are not over the background.
    if (!childAt(event->position().toPoint()))
        ShowArrowPointer();
    QWidget::mouseMoveEvent(event);
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == PushButton1 || watched == PushButton2 || watched == PushButton6 ||
            watched == PushButton8) {
            ShowHandPointer();
        } else if (watched == Frame1) {
            auto* move = static_cast<QMouseEvent*>(event);
            // A move that a button in the frame passes on arrives here as well; without this test
            // the arrow would at once replace the hand that the button had just set.
            if (!Frame1->childAt(move->position().toPoint()))
                ShowArrowPointer();
        }
    }
    // The filter only watches: the event goes on to the control, which still handles its own
    // moves.
    return QWidget::eventFilter(watched, event);
}

void Form2::CreatePageMenu()
{
    // Actions, not controls: the window's controls, their places and the tab order
    // stay as they are.
    mPrintAction = new QAction(QStringLiteral("Print..."), this);
    mPrintAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mPrintAction->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window makes Ctrl+P work while the menu is closed.
    addAction(mPrintAction);
    connect(mPrintAction, &QAction::triggered, this, [this] { PrintSheet(); });

    mSavePdfAction = new QAction(QStringLiteral("Save as PDF..."), this);
    connect(mSavePdfAction, &QAction::triggered, this, [this] { SaveAsPdf(); });

    // The page, and the viewport around it where the page does not reach.
    for (PictureBox* box : {Picture1, Picture2}) {
        // Qt emits customContextMenuRequested only under this policy. Its point is in the box's
        // own coordinates, hence the mapping to the screen.
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint& at) { ShowPageMenu(box->mapToGlobal(at)); });
    }
}

void Form2::ShowPageMenu(const QPoint& globalPos)
{
    // The menu lives only for this call, while the actions belong to the window and outlast it,
    // ready for the next menu.
    QMenu menu(this);
    menu.addAction(mPrintAction);
    menu.addAction(mSavePdfAction);
    menu.exec(globalPos);
}

}  // namespace vennamor
