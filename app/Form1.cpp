#include "app/Form1.h"

#include "app/SettingsStore.h"
#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Config.h"
#include "common/Controls.h"
#include "common/Dialogs.h"
#include "common/ErrorReport.h"
#include "common/FileHelpers.h"
#include "common/HandCursor.h"
#include "common/Logging.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/ProgramIcon.h"
#include "common/RandomSource.h"
#include "common/Routine.h"
#include "common/TwipRect.h"
#include "labels/IsInstalled.h"
#include "labels/LabelSheet.h"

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

Form1::Form1(QWidget* parent)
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

void Form1::CreateControls()
{
    PushButton6 = MakePushButton(this, QStringLiteral("Start Creating Template"),
                                 TwipRect::fromTwips(120, 120, 7800, 405));
    PushButton1 = MakePushButton(this, QStringLiteral("Help"), TwipRect::fromTwips(120, 630, 3840, 405));
    PushButton2 = MakePushButton(this, QStringLiteral("Load Sample/Example Data"),
                                 TwipRect::fromTwips(4080, 630, 3840, 405));
    Frame1 = MakeFrame(this, QStringLiteral("Name"), TwipRect::fromTwips(120, 1080, 7800, 825));
    Text1 = MakeBox(Frame1, TwipRect::fromTwips(240, 300, 7335, 345));
    Frame3 = MakeFrame(this, QStringLiteral("Address"), TwipRect::fromTwips(120, 1980, 7800, 825));
    Text2 = MakeBox(Frame3, TwipRect::fromTwips(240, 300, 7335, 345));
    Frame4 = MakeFrame(this, QStringLiteral("City"), TwipRect::fromTwips(120, 2880, 4200, 825));
    Text3 = MakeBox(Frame4, TwipRect::fromTwips(240, 300, 3735, 345));
    Frame5 = MakeFrame(this, QStringLiteral("State"), TwipRect::fromTwips(4440, 2880, 1200, 825));
    Text4 = MakeBox(Frame5, TwipRect::fromTwips(240, 300, 735, 345));
    Frame6 = MakeFrame(this, QStringLiteral("Zip Code"), TwipRect::fromTwips(5760, 2880, 2160, 825));
    Text5 = MakeBox(Frame6, TwipRect::fromTwips(240, 300, 1695, 345));

    const struct {
        QWidget* widget;
        const char* name;
    } names[] = {{PushButton6, "PushButton6"},
                 {PushButton1, "PushButton1"},
                 {PushButton2, "PushButton2"},
                 {Frame1, "Frame1"},
                 {Text1, "Text1"},
                 {Frame3, "Frame3"},
                 {Text2, "Text2"},
                 {Frame4, "Frame4"},
                 {Text3, "Text3"},
                 {Frame5, "Frame5"},
                 {Text4, "Text4"},
                 {Frame6, "Frame6"},
                 {Text5, "Text5"}};
    for (const auto& n : names)
        n.widget->setObjectName(QLatin1String(n.name));
}

// The tab order, the boxes' changes and the pointer rule's moves, and the buttons.
void Form1::ConnectControls()
{
    QWidget* const tabOrder[] = {Text1, Text2, Text3, Text4, Text5, PushButton6, PushButton1, PushButton2};
    for (size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // A receiver of a control's signal is told to screen readers as controlled by it;
    // the window is none of that, so the handlers hang on an object no reader sees.
    auto* handlers = new QObject(this);
    for (int i = 1; i <= 5; ++i) {
        QLineEdit* field = box(i);
        connect(field, &QLineEdit::textChanged, handlers, [this, i] { Text_Change(i); });
        field->installEventFilter(this);
        // Moves over a box must not reach its frame's pointer rule.
        field->setAttribute(Qt::WA_NoMousePropagation);
    }

    // The pointer rule listens to plain moves over these, without a button held.
    QWidget* const tracked[] = {this,   Frame1, Frame3,      Frame4,      Frame5,
                                Frame6, Text1,  PushButton6, PushButton1, PushButton2};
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

    connect(PushButton6, &QPushButton::clicked, handlers, [this] { PushButton6_Click(); });
    connect(PushButton1, &QPushButton::clicked, handlers, [this] { PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, handlers, [this] { PushButton2_Click(); });
}

Form1::~Form1() = default;

QLineEdit* Form1::box(int index) const
{
    QLineEdit* const boxes[] = {Text1, Text2, Text3, Text4, Text5};
    return boxes[index - 1];
}

void Form1::Form_Load()
{
    Routine routine(QStringLiteral("Form1.Form_Load"));

    routine.step(100, [&] { ApplySkin(this, SkinFramework1); });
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

void Form1::ShowAtStart()
{
    show();
    activateWindow();
    // The focus arrives with the window's activation, which is no entering of the
    // box; select here so the first key replaces the name.
    Text1->setFocus(Qt::OtherFocusReason);
    Text1->selectAll();
}

void Form1::PushButton1_Click()
{
    Routine routine(QStringLiteral("Form1.PushButton1_Click"));
    routine.step(100, [&] {
        MsgBox(QStringLiteral("The labels are 2-5/8 x 1 inch and work with Avery 5160, 5260, "
                              "5660, 5960, 5979, 8160, and 18660."));
    });
}

void Form1::PushButton2_Click()
{
    Routine routine(QStringLiteral("Form1.PushButton2_Click"));
    for (int i = 1; i <= 5; ++i)
        routine.step(98 + 2 * i, [&] { box(i)->setText(QLatin1String(kFields[i - 1].value)); });
}

void Form1::setMousePointer(MousePointer pointer)
{
    mPointer = pointer;
    ApplyPointer(this, pointer, mCustomPointer);
}

void Form1::PointerMove(MousePointer wanted)
{
    if (mPointer == MousePointer::Hourglass)
        return;
    setMousePointer(wanted);
}

void Form1::Text_Change(int index)
{
    try {
        SettingsStore::Write(MakerName(), ProductName(), QStringLiteral("Text%1").arg(index),
                             box(index)->text());
    } catch (const AppError& error) {
        // The text stays in the box and the next keystroke tries again; one report a
        // run is enough to tell the user their entries are not being kept.
        if (!mStoreWriteReported) {
            mStoreWriteReported = true;
            ShowErrorReport(QStringLiteral("Form1.Text%1_Change").arg(index), 100, error.description());
        }
    }
}

void Form1::Text_GotFocus(QLineEdit* field)
{
    field->setSelection(0, int(field->text().size()));
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        if (watched == PushButton1 || watched == PushButton2 || watched == PushButton6)
            PointerMove(MousePointer::Custom);
        else if (watched == this || watched == Frame1 || watched == Frame3 || watched == Frame4 ||
                 watched == Frame5 || watched == Frame6 || watched == Text1)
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
        Text_GotFocus(field);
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
            Text_GotFocus(static_cast<QLineEdit*>(watched));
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

void Form1::showEvent(QShowEvent* event)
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

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program at once; every entry is already in
    // the store.
    EndProgramNow();
    event->accept();
}

}  // namespace vennamor
