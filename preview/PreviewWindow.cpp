#include "preview/PreviewWindow.h"

#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/FileHelpers.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/ProgramIcon.h"
#include "common/Routine.h"
#include "common/TwipRect.h"
#include "preview/PreviewWindowReportSites.h"
#include "widgets/Controls.h"
#include "widgets/HandCursor.h"
#include "widgets/PictureBox.h"
#include "widgets/Pointer.h"
#include "widgets/Skin.h"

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

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    CreateControls();
    CreatePageMenu();
    CreateInput();
    prepare();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::CreateControls()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips::fromTwips(9840).pixelsRounded(), Twips::fromTwips(9390).pixelsRounded());
    setFont(WindowFont());
    SetWhiteBackground(this);
    setMouseTracking(true);
    CreateZoomControls();
    CreatePageControls();
    mSaveButton = MakePushButton(this, QStringLiteral("Save Results To Word File"),
                                 TwipRect::fromTwips(4920, 8850, 4800, 405));
    mBackButton = MakePushButton(this, QStringLiteral("< Back"), TwipRect::fromTwips(120, 8850, 4680, 405));
    for (QPushButton* button : {mZoomInButton, mZoomOutButton, mSaveButton, mBackButton})
        button->installEventFilter(this);
    NameAndOrderControls();
    ConnectControls();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void PreviewWindow::CreateZoomControls()
{
    mFullSizePage = new PictureBox(this);
    mFullSizePage->setBorderStyle(PictureBox::BorderStyle::Sunken3D);
    mFullSizePage->setBackColor(Qt::white);
    mFullSizePage->setGeometryTwips(10320, 480, 735, 375);
    mFullSizePage->hide();
    // It only keeps the page at its own size, out of sight: no stop, and no nameless
    // object for a screen reader.
    fullSizePage()->setFocusPolicy(Qt::NoFocus);
    mFullSizePage->setAccessibleName(QStringLiteral("Label sheet at its own size"));

    mZoomFrame = new QGroupBox(QStringLiteral("Zoom:"), this);
    mZoomFrame->setGeometry(TwipRect::fromTwips(120, 7860, 9600, 855).pixelsRounded());
    SetWhiteBackground(mZoomFrame);
    mZoomFrame->setMouseTracking(true);
    mZoomFrame->installEventFilter(this);

    mZoomInButton =
        MakePushButton(mZoomFrame, QStringLiteral("Zoom In"), TwipRect::fromTwips(240, 300, 4440, 405));
    mZoomOutButton =
        MakePushButton(mZoomFrame, QStringLiteral("Zoom Out"), TwipRect::fromTwips(4800, 300, 4560, 405));
}

// The page's frame, the page in it and the scroll bars beside it.
void PreviewWindow::CreatePageControls()
{
    mPageFrame = new PictureBox(this);
    mPageFrame->setBorderStyle(PictureBox::BorderStyle::Single);
    mPageFrame->setBackColor(Qt::white);
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPointSizeF(8.25);
    mPageFrame->setFont(boxFont);
    mPageFrame->setCursor(Qt::SizeAllCursor);
    mPageFrame->setGeometryTwips(120, 120, 9330, 7425);
    // The page is the one stop of the page area; a click beside it gives the page the
    // focus (PreviewInput.cpp).
    pageFrame()->setFocusPolicy(Qt::NoFocus);

    mPagePicture = new PictureBox(mPageFrame->clientArea());
    mPagePicture->setAutoSize(true);
    mPagePicture->setBackColor(QPalette().color(QPalette::Base));
    mPagePicture->setFont(boxFont);
    mPagePicture->setCursor(Qt::ArrowCursor);
    mPagePicture->setGeometryTwips(0, -30, 2340, 3435);

    mVerticalBar = MakeScrollBar(Qt::Vertical, this, TwipRect::fromTwips(9450, 120, 255, 7425));
    mHorizontalBar = MakeScrollBar(Qt::Horizontal, this, TwipRect::fromTwips(120, 7545, 9330, 255));
}

void PreviewWindow::NameAndOrderControls()
{
    // The controls carry their names, for style sheets and for finding them.
    const std::pair<QWidget*, const char*> names[] = {
        {mFullSizePage, "Zoom_Ori"},     {mZoomFrame, "Frame1"},       {mZoomInButton, "PushButton1"},
        {mZoomOutButton, "PushButton2"}, {mPageFrame, "Picture2"},     {mPagePicture, "Picture1"},
        {mVerticalBar, "VScroll1"},      {mHorizontalBar, "HScroll1"}, {mSaveButton, "PushButton6"},
        {mBackButton, "PushButton8"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("Form2"));

    // The viewport and the hidden page take no focus, so they stand out of the order.
    QWidget::setTabOrder(mHorizontalBar, mVerticalBar);
    QWidget::setTabOrder(mVerticalBar, mPagePicture);
    QWidget::setTabOrder(mPagePicture, mZoomInButton);
    QWidget::setTabOrder(mZoomInButton, mZoomOutButton);
    QWidget::setTabOrder(mZoomOutButton, mSaveButton);
    QWidget::setTabOrder(mSaveButton, mBackButton);
}

void PreviewWindow::ConnectControls()
{
    // A receiver of a control's signal is told to screen readers as controlled by it;
    // the window is none of that, so the handlers hang on an object no reader sees.
    auto* handlers = new QObject(this);
    connect(mZoomInButton, &QPushButton::clicked, handlers, [this] { zoomInOneStep(); });
    connect(mZoomOutButton, &QPushButton::clicked, handlers, [this] { zoomOutOneStep(); });
    connect(mSaveButton, &QPushButton::clicked, handlers, [this] { saveToWordFile(); });
    connect(mBackButton, &QPushButton::clicked, handlers, [this] { goBack(); });
    connect(mHorizontalBar, &QScrollBar::valueChanged, handlers, [this] { horizontalBarMoved(); });
    connect(mVerticalBar, &QScrollBar::valueChanged, handlers, [this] { verticalBarMoved(); });
    connect(mPagePicture, &PictureBox::mouseDown, this, &PreviewWindow::pagePressed);
    connect(mPagePicture, &PictureBox::mouseMove, this, &PreviewWindow::pageDragged);
    connect(mPagePicture, &PictureBox::mouseUp, this, &PreviewWindow::pageReleased);
}

void PreviewWindow::HandOver(Routine& routine, const HandOverLines& lines,
                             const std::function<QImage()>& page, HeldDocument document)
{
    routine.step(lines.picture, [&] { mPagePicture->setPicture(page()); });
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

void PreviewWindow::prepare()
{
    Routine routine(PreviewWindowSites::kPrepare);
    routine.step(100, [&] { mFirstActivate = true; });
    routine.step(102, [&] { UseSystemFaceColors(this); });
    routine.step(104, [&] { setWindowTitle(ProductName()); });
    routine.step(104, [&] { setWindowIcon(ProgramIcon()); });
    const QString cursorFile = ProgramFolder() + QStringLiteral("/HAND-M.CUR");
    if (routine.when(108, [&] { return FileExists(cursorFile); }))
        routine.step(110, [&] { mHandCursor = LoadCursorFile(cursorFile); });
}

bool PreviewWindow::event(QEvent* event)
{
    // A box shown from inside the set-up hands the activation back when it closes;
    // that must not start the set-up a second time. An activation that arrives after
    // "< Back" has hidden the window belongs to no page: the next page is set up
    // when it is shown.
    if (event->type() == QEvent::WindowActivate && !mInActivate && isVisible()) {
        mInActivate = true;
        setUpPage();
        mInActivate = false;
    }
    return QWidget::event(event);
}

void PreviewWindow::setUpPage()
{
    Routine routine(PreviewWindowSites::kSetUpPage);
    if (routine.when(100, [&] { return mFirstActivate; })) {
        routine.step(104, [&] { mPagePicture->setAutoRedraw(true); });
        routine.step(106, [&] { mPagePicture->setAutoSize(true); });
        routine.step(110, [&] { mPagePicture->setBackColor(QColor(255, 255, 255)); });
        routine.step(114, [&] { mFullSizePage->setAutoRedraw(true); });
        routine.step(116, [&] { mFullSizePage->hide(); });
        routine.step(118, [&] { mFullSizePage->setWidthTwips(mPagePicture->widthTwips()); });
        routine.step(120, [&] { mFullSizePage->setHeightTwips(mPagePicture->heightTwips()); });
        routine.step(122, [&] { mFullSizePage->setPicture(mPagePicture->picture()); });
        BackToPageSize(routine);
        routine.step(134, [&] { RedrawImage(); });
        routine.step(136, [&] { InitScrollbars(); });
    }
    routine.step(138, [&] { mFirstActivate = false; });
}

void PreviewWindow::goBack()
{
    Routine routine(PreviewWindowSites::kGoBack);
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
    routine.step(106, [&] { mFirstActivate = true; });
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    beforeClose();
    event->accept();
    afterClose();
}

void PreviewWindow::beforeClose()
{
    Routine routine(PreviewWindowSites::kBeforeClose);
    routine.step(100, [&] {
        DeleteFileQuietly(mDocument.path());
        mDocument.release();
    });
    routine.step(102, [&] { QCoreApplication::processEvents(); });
    routine.step(104, [&] { QCoreApplication::processEvents(); });
}

void PreviewWindow::afterClose()
{
    EndProgramNow();
}

void PreviewWindow::ShowHandPointer()
{
    if (cursor().shape() == Qt::WaitCursor)
        return;
    ApplyPointer(this, MousePointer::Custom, mHandCursor);
}

void PreviewWindow::ShowArrowPointer()
{
    if (cursor().shape() == Qt::WaitCursor)
        return;
    ApplyPointer(this, MousePointer::Default, mHandCursor);
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Moves that a child passed on are not over the background.
    if (!childAt(event->position().toPoint()))
        ShowArrowPointer();
    QWidget::mouseMoveEvent(event);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == mZoomInButton || watched == mZoomOutButton || watched == mSaveButton ||
            watched == mBackButton) {
            ShowHandPointer();
        } else if (watched == mZoomFrame) {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!mZoomFrame->childAt(move->position().toPoint()))
                ShowArrowPointer();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::CreatePageMenu()
{
    // Actions, not controls: the window's controls, their places and the tab order
    // stay as they are.
    mPrintAction = new QAction(QStringLiteral("Print..."), this);
    mPrintAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mPrintAction->setShortcutContext(Qt::WindowShortcut);
    addAction(mPrintAction);
    connect(mPrintAction, &QAction::triggered, this, [this] { PrintSheet(); });

    mSavePdfAction = new QAction(QStringLiteral("Save as PDF..."), this);
    connect(mSavePdfAction, &QAction::triggered, this, [this] { SaveAsPdf(); });

    // The page, and the viewport around it where the page does not reach.
    for (PictureBox* box : {mPagePicture, mPageFrame}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint& at) { ShowPageMenu(box->mapToGlobal(at)); });
    }
}

void PreviewWindow::ShowPageMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.addAction(mPrintAction);
    menu.addAction(mSavePdfAction);
    menu.exec(globalPos);
}

}  // namespace vennamor
