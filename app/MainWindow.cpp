#include "app/MainWindow.h"

#include "app/MainWindowReportSites.h"
#include "app/SettingsStore.h"
#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Config.h"
#include "common/ErrorReport.h"
#include "common/FileHelpers.h"
#include "common/Logging.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/ProgramIcon.h"
#include "common/RandomSource.h"
#include "common/Routine.h"
#include "common/TwipRect.h"
#include "labels/IsInstalled.h"
#include "labels/LabelSheet.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/HandCursor.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QValidator>
#include <algorithm>
#include <climits>
#include <cmath>

namespace vennamor {

namespace {

struct FieldDefault {
    const char* key;
    const char* value;
};
// The five fields' store keys and their values on a first start; the sample
// button writes the same values.
constexpr FieldDefault kFields[5] = {
    {"Text1", "Karvento"}, {"Text2", "123 Elm Street"}, {"Text3", "Marrowby"},
    {"Text4", "NH"},       {"Text5", "04719"},
};

QGroupBox* MakeFrame(QWidget* parent, const QString& caption, const TwipRect& rect)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setGeometry(rect.pixelsRounded());
    // White with black captions, whatever the system's colours.
    SetWhiteBackground(frame);
    return frame;
}

// Takes out of a box's text what no label can hold, however it came in (typed,
// pasted, dropped, or put there from the settings file), so that the box shows what
// the labels will and the settings keep it. Everything else stays as it is.
class LabelTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        if (std::all_of(input.cbegin(), input.cend(), IsLabelCharacter))
            return Acceptable;
        const int before = int(LabelText(input.left(pos)).size());
        input = LabelText(input);
        pos = before;
        return Acceptable;
    }
};

QLineEdit* MakeBox(QGroupBox* frame, const TwipRect& rect)
{
    auto* box = new QLineEdit(frame);
    box->setGeometry(rect.pixelsRounded());
    // QLineEdit stops at 32767 characters unless told otherwise; the boxes have
    // no limit.
    box->setMaxLength(INT_MAX);
    box->setValidator(new LabelTextValidator(box));
    return box;
}

}  // namespace

void OpenUrlDetached(const QString& url)
{
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    process.setArguments({url});
    // The page is a courtesy: where no opener is installed nothing opens and
    // nothing is said, only a developer's line.
    if (!process.startDetached())
        qCDebug(CommonLog) << "xdg-open could not be started:" << process.errorString();
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(Twips::fromTwips(8040).pixelsRounded(), Twips::fromTwips(3810).pixelsRounded());
    setFont(WindowFont());
    SetWhiteBackground(this);
    CreateControls();
    ConnectControls();
    CreateKeys();
}

void MainWindow::CreateControls()
{
    mStartButton = MakePushButton(this, QStringLiteral("Start Creating Template"),
                                  TwipRect::fromTwips(120, 120, 7800, 405));
    mHelpButton = MakePushButton(this, QStringLiteral("Help"), TwipRect::fromTwips(120, 630, 3840, 405));
    mSampleButton = MakePushButton(this, QStringLiteral("Load Sample/Example Data"),
                                   TwipRect::fromTwips(4080, 630, 3840, 405));
    mNameFrame = MakeFrame(this, QStringLiteral("Name"), TwipRect::fromTwips(120, 1080, 7800, 825));
    mNameBox = MakeBox(mNameFrame, TwipRect::fromTwips(240, 300, 7335, 345));
    mAddressFrame = MakeFrame(this, QStringLiteral("Address"), TwipRect::fromTwips(120, 1980, 7800, 825));
    mAddressBox = MakeBox(mAddressFrame, TwipRect::fromTwips(240, 300, 7335, 345));
    mCityFrame = MakeFrame(this, QStringLiteral("City"), TwipRect::fromTwips(120, 2880, 4200, 825));
    mCityBox = MakeBox(mCityFrame, TwipRect::fromTwips(240, 300, 3735, 345));
    mStateFrame = MakeFrame(this, QStringLiteral("State"), TwipRect::fromTwips(4440, 2880, 1200, 825));
    mStateBox = MakeBox(mStateFrame, TwipRect::fromTwips(240, 300, 735, 345));
    mZipFrame = MakeFrame(this, QStringLiteral("Zip Code"), TwipRect::fromTwips(5760, 2880, 2160, 825));
    mZipBox = MakeBox(mZipFrame, TwipRect::fromTwips(240, 300, 1695, 345));

    const struct {
        QWidget* widget;
        const char* name;
    } names[] = {{mStartButton, "PushButton6"},
                 {mHelpButton, "PushButton1"},
                 {mSampleButton, "PushButton2"},
                 {mNameFrame, "Frame1"},
                 {mNameBox, "Text1"},
                 {mAddressFrame, "Frame3"},
                 {mAddressBox, "Text2"},
                 {mCityFrame, "Frame4"},
                 {mCityBox, "Text3"},
                 {mStateFrame, "Frame5"},
                 {mStateBox, "Text4"},
                 {mZipFrame, "Frame6"},
                 {mZipBox, "Text5"}};
    for (const auto& n : names)
        n.widget->setObjectName(QLatin1String(n.name));
}

// The tab order, the boxes' changes and the pointer rule's moves, and the buttons.
void MainWindow::ConnectControls()
{
    QWidget* const tabOrder[] = {mNameBox, mAddressBox,  mCityBox,    mStateBox,
                                 mZipBox,  mStartButton, mHelpButton, mSampleButton};
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // A receiver of a control's signal is told to screen readers as controlled by it;
    // the window is none of that, so the handlers hang on an object no reader sees.
    auto* handlers = new QObject(this);
    for (int i = 1; i <= 5; ++i) {
        QLineEdit* field = box(i);
        connect(field, &QLineEdit::textChanged, handlers, [this, i] { boxChanged(i); });
        field->installEventFilter(this);
        // Moves over a box must not reach its frame's pointer rule.
        field->setAttribute(Qt::WA_NoMousePropagation);
    }

    // The pointer rule listens to plain moves over these, without a button held.
    QWidget* const tracked[] = {this,      mNameFrame, mAddressFrame, mCityFrame,  mStateFrame,
                                mZipFrame, mNameBox,   mStartButton,  mHelpButton, mSampleButton};
    for (QWidget* w : tracked) {
        w->setMouseTracking(true);
        if (w != this) {
            w->installEventFilter(this);
            // A button ignores a move, which would then reach the window and undo
            // the hand at once.
            w->setAttribute(Qt::WA_NoMousePropagation);
        }
    }
    installEventFilter(this);

    connect(mStartButton, &QPushButton::clicked, handlers, [this] { startSheet(); });
    connect(mHelpButton, &QPushButton::clicked, handlers, [this] { showHelp(); });
    connect(mSampleButton, &QPushButton::clicked, handlers, [this] { fillSample(); });
}

MainWindow::~MainWindow() = default;

QLineEdit* MainWindow::box(int index) const
{
    QLineEdit* const boxes[] = {mNameBox, mAddressBox, mCityBox, mStateBox, mZipBox};
    return boxes[index - 1];
}

void MainWindow::startUp()
{
    Routine routine(MainWindowSites::kStartUp);

    routine.step(100, [&] { ApplySkin(this, windowSkin); });
    routine.step(104, [&] { setWindowTitle(ProductName()); });
    routine.step(104, [&] { setWindowIcon(ProgramIcon()); });
    routine.step(104, [&] { SetApplicationTitle(); });

    const QString cursorPath = ProgramFolder() + QStringLiteral("/HAND-M.CUR");
    if (routine.when(122, [&] { return FileExists(cursorPath); }))
        routine.step(124, [&] {
            mCustomPointer = LoadCursorFile(cursorPath);
            setMousePointer(mPointer);
        });

    int n = 0;
    routine.step(126, [&] { CurrentRandom().Randomize(); });
    routine.step(126, [&] { n = int(std::floor(100 * CurrentRandom().Rnd())) + 1; });
    if (routine.when(126, [&] { return n == 7; }))
        routine.step(126, [&] { mOpenUrl(MakerHomePage()); });

    // A settings file that is no regular file would fail every read alike (or block
    // the start, a pipe): one report, the boxes stay empty as after a failed read, and
    // the writes that fail for the same cause later say nothing more.
    if (routine.step(128, [&] { SettingsStore::CheckFile(MakerName()); })) {
        // Each restored text raises the box's change handler, which writes it back, so
        // a first start leaves the defaults in the store.
        for (int i = 1; i <= 5; ++i) {
            const FieldDefault& field = kFields[i - 1];
            routine.step(126 + 2 * i, [&] {
                box(i)->setText(SettingsStore::Read(MakerName(), ProductName(), QLatin1String(field.key),
                                                    QLatin1String(field.value)));
            });
        }
    } else {
        mStoreWriteReported = true;
    }

    // Last, so the fields are restored and written back should it end the program.
    routine.step(138, [&] { CheckWordInstalled(); });
}

void MainWindow::ShowAtStart()
{
    show();
    activateWindow();
    // The focus arrives with the window's activation, which is no entering of the
    // box; select here so the first key replaces the name.
    nameBox()->setFocus(Qt::OtherFocusReason);
    mNameBox->selectAll();
}

void MainWindow::showHelp()
{
    Routine routine(MainWindowSites::kShowHelp);
    routine.step(100, [&] {
        MsgBox(QStringLiteral("The labels are 2-5/8 x 1 inch and work with Avery 5160, 5260, "
                              "5660, 5960, 5979, 8160, and 18660."));
    });
}

void MainWindow::fillSample()
{
    Routine routine(MainWindowSites::kFillSample);
    for (int i = 1; i <= 5; ++i)
        routine.step(98 + 2 * i, [&] { box(i)->setText(QLatin1String(kFields[i - 1].value)); });
}

void MainWindow::setMousePointer(MousePointer pointer)
{
    mPointer = pointer;
    ApplyPointer(this, pointer, mCustomPointer);
}

void MainWindow::PointerMove(MousePointer wanted)
{
    if (mPointer == MousePointer::Hourglass)
        return;
    setMousePointer(wanted);
}

void MainWindow::boxChanged(int index)
{
    try {
        SettingsStore::Write(MakerName(), ProductName(), QStringLiteral("Text%1").arg(index),
                             box(index)->text());
    } catch (const AppError& error) {
        // The text stays in the box and the next keystroke tries again; one report a
        // run is enough to tell the user their entries are not being kept.
        if (!mStoreWriteReported) {
            mStoreWriteReported = true;
            ShowErrorReport(QString(MainWindowSites::kBoxChanged).arg(index), 100, error.description());
        }
    }
}

void MainWindow::boxEntered(QLineEdit* field)
{
    field->setSelection(0, int(field->text().size()));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        if (watched == mHelpButton || watched == mSampleButton || watched == mStartButton)
            PointerMove(MousePointer::Custom);
        else if (watched == this || watched == mNameFrame || watched == mAddressFrame ||
                 watched == mCityFrame || watched == mStateFrame || watched == mZipFrame ||
                 watched == mNameBox)
            PointerMove(MousePointer::Default);
        break;
    case QEvent::FocusIn: {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field)
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Getting the window back (after a box, or from another program) is no
        // entering of the box: selecting then would let the next key wipe the text.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        boxEntered(field);
        if (reason == Qt::MouseFocusReason)
            mSelectAfterPress = field;
        break;
    }
    case QEvent::MouseButtonPress:
        // The click that gave the focus would place the caret and drop the
        // selection: let it, then select the whole text again.
        if (watched == mSelectAfterPress) {
            mSelectAfterPress = nullptr;
            watched->event(event);
            boxEntered(static_cast<QLineEdit*>(watched));
            return true;
        }
        break;
    case QEvent::FocusOut:
        if (watched == mSelectAfterPress)
            mSelectAfterPress = nullptr;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (!mShownOnce && !event->spontaneous()) {
        mShownOnce = true;
        // Centred once, at the first showing; afterwards the window stays where
        // the user put it.
        if (QScreen* s = screen()) {
            QRect area = s->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program at once; every entry is already in
    // the store.
    EndProgramNow();
    event->accept();
}

}  // namespace vennamor
