// The main window: layout, address entry, the pointer rule, the two helper buttons,
// start-up and the end of the program.

#include "app/MainWindow.h"
#include "app/SettingsStore.h"
#include "app/TestSeams.h"
#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Config.h"
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/RandomSource.h"
#include "common/TestSeams.h"
#include "labels/IsInstalled.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vennamor {

namespace {

// Expected contents of Text1 to Text5, in that order, for the first start and for the sample
// button. Index i belongs to the box Text(i + 1), so kDefaults[4] is compared with Stored(5). The
// zip code is text, which keeps its leading zero.
const char* const kDefaults[5] = {"Karvento", "123 Elm Street", "Marrowby", "NH", "04719"};

// A draw that always gives the same fraction.
class FixedRandom : public RandomSource {
public:
    // Counted, not acted on: homePageDraw requires exactly one call per start-up.
    void Randomize() override { ++randomized; }
    double Rnd() override { return r; }
    double r = 0.5;  // never the 1-in-100 draw, unless a test asks for it
    int randomized = 0;
};

// The width of T decides how many bytes are appended, so the callers go through lambdas with a
// fixed parameter type: put16(1) adds 01 00, while a bare int literal would add four bytes. The
// byte order is the file format's, whatever the machine's own is.
template <class T>
void AppendLittleEndian(QByteArray& bytes, T value)
{
    char b[sizeof(T)];
    qToLittleEndian(value, b);
    bytes.append(b, int(sizeof(T)));
}

// A 32 x 32 cursor file with its hot spot at (hx, hy): a filled square, opaque.
QByteArray CursorFile(int hx, int hy)
{
    // The bitmap part is built first because the directory in front of it has to state its size.
    QByteArray image;
    auto put16 = [&](quint16 v) { AppendLittleEndian(image, v); };
    auto put32 = [&](quint32 v) { AppendLittleEndian(image, v); };
    // Size of the bitmap header itself, the eleven fields from here to the pixels: nine of four
    // bytes and two of two make 40.
    put32(40);
    put32(32);
    // In a cursor file the height counts the colour rows and the mask rows together: 32 + 32 = 64
    // for a picture 32 high.
    put32(64);
    put16(1);
    put16(32);
    put32(0);
    // Bytes after the header: 32 * 32 * 4 = 4096 of colour and 32 * 4 = 128 of mask, 4224 in all.
    // It has to agree with what is appended below.
    put32(32 * 32 * 4 + 32 * 4);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    // One pixel per round, stored blue, green, red, alpha; the last byte, 255, makes it opaque.
    // The length is passed explicitly, so the bytes are taken as raw data and not as a terminated
    // string.
    for (int i = 0; i < 32 * 32; ++i)
        image.append("\x20\x40\x80\xff", 4);
    // One bit per pixel: 32 pixels fill 4 bytes, which already meets the format's four-byte row
    // alignment, so no padding is needed.
    image.append(QByteArray(32 * 4, '\0'));  // AND mask: all shown

    // The directory: a 6-byte header and one 16-byte entry for the single image.
    QByteArray file;
    auto f16 = [&](quint16 v) { AppendLittleEndian(file, v); };
    auto f32 = [&](quint32 v) { AppendLittleEndian(file, v); };
    // Reserved zero, then type 2 for a cursor (1 would be an icon), then the number of images.
    f16(0);
    f16(2);
    f16(1);
    file.append(char(32));
    file.append(char(32));
    file.append('\0');
    file.append('\0');
    // In a cursor's directory entry these two fields hold the hot spot; an icon keeps its planes
    // and bit depth there. The type written above decides which reading applies.
    f16(quint16(hx));
    f16(quint16(hy));
    // Length of the whole bitmap part: 40 + 4096 + 128 = 4264 bytes.
    f32(quint32(image.size()));
    // Offset of the bitmap from the start of the file: 6 bytes of header and 16 of directory
    // entry. A second entry would move it to 38.
    f32(22);
    return file + image;
}

// Reads a stored field with its own QSettings, past SettingsStore::Read and the form, so a test
// sees what was stored and not what a box shows. The index counts from 1, as in the key names. An
// absent key gives "<missing>", which sets it apart from a field stored as empty.
QString Stored(int index)
{
    QSettings settings(SettingsStore::FilePath(QStringLiteral("Karvento")), QSettings::IniFormat);
    return settings.value(QStringLiteral("Vennamor/Text%1").arg(index), QStringLiteral("<missing>"))
        .toString();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFrame();
    void layout_data();
    void layout();
    void fonts();
    void tabOrder();
    void centredWhenShown();

    void changeWritesTheStoreAtOnce();
    void focusSelectsAllAndTypingReplaces_data();
    void focusSelectsAllAndTypingReplaces();
    void longEntryIsKeptWhole();
    void controlCharactersAreKeptOut_data();
    void controlCharactersAreKeptOut();
    void sampleButton();
    void helpButton();
    void pointerRule_data();
    void pointerRule();

    void firstStartWritesTheDefaultsBack();
    void startRestoresStoredValues();
    void damagedStoreAtStart();
    void settingsFileThatIsNoFile_data();
    void settingsFileThatIsNoFile();
    void failedWriteIsReportedOnceAndNothingIsLost();
    void handCursorIsLoaded();
    void skinBesideTheProgram();
    void startupFaults_data();
    void startupFaults();
    void homePageDraw_data();
    void homePageDraw();
    void homePageThroughTheOpener_data();
    void homePageThroughTheOpener();
    void urlOpenerPassesTheAddressWithoutAShell();
    void wordProcessorCheck_data();
    void wordProcessorCheck();
    void shownWithTheNameSelected();
    void closingEndsTheProgram();

private:
    void showAndActivate(MainWindow& form);

    // The process-wide hooks of one test, undone in reverse order at its end.
    struct InPlace {
        // Within the parentheses the names mean the parameters, outside them the members. The
        // members are set up in the order of their declaration, not of this list, and destroyed in
        // the opposite order, so moving a declaration changes the order in which the hooks are
        // undone.
        InPlace(RandomSource& random, const QString& programFolder, std::function<void()> end)
            : random(random), programFolder(programFolder), end(std::move(end))
        {}
        ApplicationTitleOverride title;  // the start-up sets it
        SettingsCacheScope settingsCache;
        RandomOverride random;
        ProgramFolderOverride programFolder;
        ProgramEndOverride end;
    };

    // Declared in the order init() fills them. cleanup() resets them explicitly in reverse,
    // because the test object itself lives on from one row to the next.
    std::unique_ptr<TestEnvironment> mEnv;
    std::unique_ptr<FakeDialogs> mDialogs;
    std::unique_ptr<FixedRandom> mRandom;
    std::unique_ptr<InPlace> mInPlace;
    std::unique_ptr<WordFactoryOverride> mFactory;
    // Calls of the program-end hook. The hook only counts, so the test process survives a form
    // that ends the program.
    int mEnds = 0;
    // Calls of the office factory, those that throw included.
    int mOfficesStarted = 0;
    // Looked at when the factory is called, not when it is installed, so a test may set it after
    // init() and before startUp().
    bool mOfficeFails = false;
    // Shared with the fake backend, so a test can still read the recorded calls after the
    // WordApplication and its backend are gone.
    std::shared_ptr<FakeWordBackend::Control> mOffice;
};

void TestMainWindow::init()
{
    mEnv = std::make_unique<TestEnvironment>();
    mDialogs = std::make_unique<FakeDialogs>();
    mRandom = std::make_unique<FixedRandom>();
    // The folder starts with neither cursor nor skin file; tests that need one write it there
    // before startUp().
    QDir().mkpath(mEnv->root() + QStringLiteral("/program"));
    mInPlace =
        std::make_unique<InPlace>(*mRandom, mEnv->root() + QStringLiteral("/program"), [this] { ++mEnds; });
    // One test object serves all rows, so counters left from the previous row have to be cleared
    // here.
    mEnds = mOfficesStarted = 0;
    mOffice = std::make_shared<FakeWordBackend::Control>();
    mOfficeFails = false;
    mFactory = std::make_unique<WordFactoryOverride>([this]() -> std::unique_ptr<WordApplication> {
        // Counted before the possible throw, so a failed start of the office is still one start:
        // wordProcessorCheck expects 1 in both of its rows.
        ++mOfficesStarted;
        if (mOfficeFails)
            throw AppError(QStringLiteral("no office here"));
        return std::make_unique<WordApplication>(std::make_unique<FakeWordBackend>(mOffice));
    });
}

// Undoes init() backwards. The hooks go before the objects they refer to: mInPlace was given a
// reference to *mRandom, so it is released first, and the environment, whose root the program
// folder lies in, goes last.
void TestMainWindow::cleanup()
{
    mFactory.reset();
    mInPlace.reset();
    mRandom.reset();
    mDialogs.reset();
    mEnv.reset();
}

// Brings the form to the state in which focus and key events behave as for a user:
// QApplication::focusWidget() gives a widget only while its window is active. A QVERIFY that fails
// here records the failure and returns from this helper, not from the calling test.
void TestMainWindow::showAndActivate(MainWindow& form)
{
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// --- layout ---------------------------------------------------------------------

void TestMainWindow::windowFrame()
{
    MainWindow form;
    QCOMPARE(form.size(), QSize(536, 254));
    // Equal minimum and maximum sizes fix the window at 536 x 254, so the user cannot resize it.
    QCOMPARE(form.minimumSize(), QSize(536, 254));
    QCOMPARE(form.maximumSize(), QSize(536, 254));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowTitleHint);

    // White as laid out, no skin file beside the program.
    form.startUp();
    // The role is asked for, not assumed, because it depends on the skin: skinBesideTheProgram
    // finds the same widgets on QPalette::Button.
    QCOMPARE(form.palette().color(form.backgroundRole()), QColor(Qt::white));
    for (QGroupBox* frame :
         {form.nameFrame(), form.addressFrame(), form.cityFrame(), form.stateFrame(), form.zipFrame()})
        QCOMPARE(frame->palette().color(frame->backgroundRole()), QColor(Qt::white));
    // A push button paints its face with the Button role, so that colour is compared here instead
    // of the background role's.
    for (QPushButton* button : {form.startButton(), form.helpButton(), form.sampleButton()})
        QCOMPARE(button->palette().color(QPalette::Button), QColor(Qt::white));
}

// One row per widget. Geometry is relative to the parent: Text1 at x = 16 inside Frame1 at x = 8
// stands at 24 in the window. The three lower frames share one row with gaps of 8: 8 + 280 = 288,
// then 296 + 80 = 376, then 384 + 144 = 528, the same right edge as the full-width frames.
void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("PushButton6") << "PushButton6"
                                 << "Form1"
                                 << "Start Creating Template" << QRect(8, 8, 520, 27);
    QTest::newRow("PushButton1") << "PushButton1"
                                 << "Form1"
                                 << "Help" << QRect(8, 42, 256, 27);
    QTest::newRow("PushButton2") << "PushButton2"
                                 << "Form1"
                                 << "Load Sample/Example Data" << QRect(272, 42, 256, 27);
    QTest::newRow("Frame1") << "Frame1"
                            << "Form1"
                            << "Name" << QRect(8, 72, 520, 55);
    // For the boxes the caption column stays empty; layout() checks instead that the box holds no
    // text.
    QTest::newRow("Text1") << "Text1"
                           << "Frame1"
                           << "" << QRect(16, 20, 489, 23);
    QTest::newRow("Frame3") << "Frame3"
                            << "Form1"
                            << "Address" << QRect(8, 132, 520, 55);
    QTest::newRow("Text2") << "Text2"
                           << "Frame3"
                           << "" << QRect(16, 20, 489, 23);
    QTest::newRow("Frame4") << "Frame4"
                            << "Form1"
                            << "City" << QRect(8, 192, 280, 55);
    QTest::newRow("Text3") << "Text3"
                           << "Frame4"
                           << "" << QRect(16, 20, 249, 23);
    QTest::newRow("Frame5") << "Frame5"
                            << "Form1"
                            << "State" << QRect(296, 192, 80, 55);
    QTest::newRow("Text4") << "Text4"
                           << "Frame5"
                           << "" << QRect(16, 20, 49, 23);
    QTest::newRow("Frame6") << "Frame6"
                            << "Form1"
                            << "Zip Code" << QRect(384, 192, 144, 55);
    QTest::newRow("Text5") << "Text5"
                           << "Frame6"
                           << "" << QRect(16, 20, 113, 23);
}

void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    MainWindow form;
    showAndActivate(form);
    // The search goes through all levels, so it also finds a box inside a frame; the parent is
    // therefore checked separately.
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    // True only when the window is shown as well, which is why the form is shown first.
    QVERIFY(widget->isVisible());
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto* frame = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(frame->title(), caption);
    else {
        // Whatever is neither button nor frame has to be a line edit. It is empty because
        // startUp(), which fills the fields, has not been called.
        auto* box = qobject_cast<QLineEdit*>(widget);
        QVERIFY(box);
        QVERIFY(box->text().isEmpty());
    }
}

void TestMainWindow::fonts()
{
    MainWindow form;
    // Checks the font that was asked for first, and then the one the system found for it.
    auto check = [](const QWidget* w, qreal points) {
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w->font().pointSizeF(), points);
        QVERIFY(w->font().bold());
        // What gets drawn: Arial itself or its metric twin, so the layout holds.
        const QString drawn = QFontInfo(w->font()).family();
        // QFontInfo names the font actually matched, while font() only repeats the request. A
        // substitute of other widths could pass the first check and still cut captions short.
        QVERIFY2(drawn == QLatin1String("Arial") || drawn == QLatin1String("Liberation Sans"),
                 qPrintable(drawn));
    };
    check(&form, 9);
    // The list's type is spelled out because it mixes group boxes and line edits, from which the
    // compiler could not deduce one element type.
    for (QWidget* w : std::initializer_list<QWidget*>{
             form.nameFrame(), form.addressFrame(), form.cityFrame(), form.stateFrame(), form.zipFrame(),
             form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(), form.zipBox()})
        check(w, 9);
    // The buttons are set larger than the rest: at 96 dpi 11.25 points are 15 pixels, and 9 points
    // are 12.
    for (QWidget* w : {form.startButton(), form.helpButton(), form.sampleButton()})
        check(w, 11.25);
}

void TestMainWindow::tabOrder()
{
    MainWindow form;
    showAndActivate(form);
    form.nameBox()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.nameBox());
    // Eight steps that end where they began, so the test also shows that the tab chain is closed
    // and holds no further widget.
    const QList<QWidget*> expected = {form.addressBox(),   form.cityBox(),     form.stateBox(),
                                      form.zipBox(),       form.startButton(), form.helpButton(),
                                      form.sampleButton(), form.nameBox()};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, as a real key would, so each step
        // builds on the previous one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Names are compared instead of pointers, so a failure prints which widget got the focus.
        QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
    }
}

void TestMainWindow::centredWhenShown()
{
    MainWindow form;
    showAndActivate(form);
    // The available area leaves out panels and docks, so the centre can differ from that of the
    // full screen.
    const QPoint screenCentre = form.screen()->availableGeometry().center();
    const QPoint windowCentre = form.geometry().center();
    // Two pixels of slack in all, across and down added together, because QRect::center() rounds
    // to whole pixels for both rectangles.
    QVERIFY2((screenCentre - windowCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(windowCentre.x()).arg(windowCentre.y())));
}

// --- address entry -----------------------------------------------------------------

void TestMainWindow::changeWritesTheStoreAtOnce()
{
    MainWindow form;
    showAndActivate(form);
    form.addressBox()->setFocus();
    // The store is read straight after the keys, with no save, focus change or close in between.
    // startUp() was not called, so the other fields are still absent from it.
    QTest::keyClicks(form.addressBox(), QStringLiteral("Elm"));
    QCOMPARE(Stored(2), QStringLiteral("Elm"));
    QTest::keyClick(form.addressBox(), Qt::Key_Backspace);
    QCOMPARE(Stored(2), QStringLiteral("El"));
    form.addressBox()->selectAll();
    QTest::keyClick(form.addressBox(), Qt::Key_Delete);
    // Emptied is stored as empty, not as missing.
    QCOMPARE(Stored(2), QString());
    QCOMPARE(Stored(3), QStringLiteral("<missing>"));  // untouched boxes write nothing
}

void TestMainWindow::focusSelectsAllAndTypingReplaces_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("click") << "click";
    QTest::newRow("program") << "program";
}

// However the focus reaches the state box, its whole text has to be selected, so that the next key
// replaces it.
void TestMainWindow::focusSelectsAllAndTypingReplaces()
{
    QFETCH(QString, how);
    MainWindow form;
    showAndActivate(form);
    form.cityBox()->setText(QStringLiteral("Marrowby"));
    form.stateBox()->setText(QStringLiteral("NH"));
    form.cityBox()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.cityBox());
    // Leaves the city box without a selection of its own before the focus moves on.
    form.cityBox()->deselect();

    // Tab leads from the city box to the state box by the order that tabOrder checks.
    if (how == QLatin1String("tab"))
        QTest::keyClick(form.cityBox(), Qt::Key_Tab);
    else if (how == QLatin1String("click"))
        QTest::mouseClick(form.stateBox(), Qt::LeftButton, {}, QPoint(5, 5));
    else
        form.stateBox()->setFocus();
    // The selection is read only once the focus has arrived. In the click row it also has to
    // outlast the mouse press, which in a plain line edit sets the caret and drops the selection.
    QTRY_COMPARE(QApplication::focusWidget(), form.stateBox());
    QCOMPARE(form.stateBox()->selectedText(), QStringLiteral("NH"));

    // Without Shift the key types a small q. Had "NH" not been selected, the box would hold more
    // than this one letter.
    QTest::keyClick(form.stateBox(), Qt::Key_Q);
    QCOMPARE(form.stateBox()->text(), QStringLiteral("q"));
    QCOMPARE(Stored(4), QStringLiteral("q"));
}

void TestMainWindow::longEntryIsKeptWhole()
{
    MainWindow form;
    // Well above the 32767 characters at which a QLineEdit cuts its text by default, so the test
    // fails if the box keeps that limit.
    const QString text(100000, QLatin1Char('x'));
    form.nameBox()->setText(text);
    // Sizes first: a mismatch then prints two numbers instead of two very long texts.
    QCOMPARE(form.nameBox()->text().size(), text.size());
    QCOMPARE(Stored(1), text);
}

// The caret column follows from what is kept. The paste starts after "Ada ", at 4, and "Bram "
// adds 5, giving 9; dropped characters do not count. In the rows for the settings file it is -1
// and not looked at.
void TestMainWindow::controlCharactersAreKeptOut_data()
{
    QTest::addColumn<QString>("how");    // "paste" at the caret, or the "settings file"
    QTest::addColumn<QString>("value");  // pasted after "Ada " of "Ada Quill", or stored
    QTest::addColumn<QString>("text");   // the box and the store afterwards
    QTest::addColumn<int>("caret");      // after a paste
    const QString a = QStringLiteral("\a"), b = QStringLiteral("\b");
    QTest::newRow("paste: bell and backspace") << "paste" << a + "Br" + b + "am "
                                               << "Ada Bram Quill" << 9;
    // The literal is split before "Bram" because a hex escape takes in every hex digit after it,
    // and B is one: \x13 followed by B in the same literal would be read as a single, larger
    // number.
    QTest::newRow("paste: every control character but tab and line break")
        << "paste"
        << QStringLiteral("\x01\x0b\x0c\x13"
                          "Bram\x14\x15\x1f\x1b\x7f ")
        << "Ada Bram Quill" << 9;
    // DEL and the C1 controls: NEL, the single shifts, CSI, APC.
    QTest::newRow("paste: DEL and the C1 controls") << "paste"
                                                    << QStringLiteral("Br\x7f"
                                                                      "a\u0080\u0085\u008e\u009b\u009fm ")
                                                    << "Ada Bram Quill" << 9;
    // CR LF arrives as one line feed, so "Bram", tab and line feed make 6 characters and the caret
    // lands at 4 + 6 = 10.
    QTest::newRow("paste: tab, and a line end of two") << "paste"
                                                       << "Bram\t\r\n"
                                                       << "Ada Bram\t\nQuill" << 10;
    QTest::newRow("settings file: bell and backspace") << "settings file"
                                                       << "Ada" + a + "Quill" + b << "AdaQuill" << -1;
    // Tabs and line breaks are the control characters that may stay; here one comes through
    // start-up unchanged.
    QTest::newRow("settings file: a line break") << "settings file"
                                                 << "Ada\nQuill"
                                                 << "Ada\nQuill" << -1;
    QTest::newRow("settings file: DEL and C1 controls")
        << "settings file" << QStringLiteral("Ada\x7f Qu\u0085ill\u009f") << "Ada Quill" << -1;
}

// What no label can hold never gets into a box, nor from there into the store: a
// paste gives the rest of its text at the caret, and a value from the settings file
// comes back without it.
void TestMainWindow::controlCharactersAreKeptOut()
{
    QFETCH(QString, how);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(int, caret);
    MainWindow form;
    QStringList changes;
    // Records each text the box announces, so that the paste can be checked for intermediate
    // states as well as for its result.
    connect(form.nameBox(), &QLineEdit::textChanged, this, [&](const QString& t) { changes << t; });
    if (how == "paste") {
        showAndActivate(form);
        form.nameBox()->setText(QStringLiteral("Ada Quill"));
        form.nameBox()->setFocus();
        // Setting the caret also clears the selection made when the box got the focus; otherwise
        // the paste would replace the whole name instead of going in after "Ada ".
        form.nameBox()->setCursorPosition(4);
        // Drops the change made by setText above, so that only the paste is counted.
        changes.clear();
        QGuiApplication::clipboard()->setText(value);
        QTest::keyClick(form.nameBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.nameBox()->cursorPosition(), caret);
        // Exactly one change, already filtered: the raw text is never announced, not even for a
        // moment.
        QCOMPARE(changes, QStringList({text}));
    } else {
        // Writes the raw value past the box, so the filtering has to happen while startUp() loads
        // it.
        SettingsStore::Write(QStringLiteral("Karvento"), QStringLiteral("Vennamor"), QStringLiteral("Text1"),
                             value);
        form.startUp();
    }
    QCOMPARE(form.nameBox()->text(), text);
    // In the rows for the settings file this shows that start-up also replaced the raw value in
    // the store by the filtered one.
    QCOMPARE(Stored(1), text);
    QVERIFY(mDialogs->shown.isEmpty());
}

void TestMainWindow::sampleButton()
{
    MainWindow form;
    showAndActivate(form);
    // Old text in the boxes shows that the sample replaces what is there and does not merely fill
    // gaps.
    for (QLineEdit* box : {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(), form.zipBox()})
        box->setText(QStringLiteral("old"));
    form.zipBox()->setText(QString());  // an empty box is filled too
    form.cityBox()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.cityBox());

    QTest::mouseClick(form.sampleButton(), Qt::LeftButton);

    const QLineEdit* boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                                form.zipBox()};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(boxes[i]->text(), QString::fromLatin1(kDefaults[i]));
        QCOMPARE(Stored(i + 1), QString::fromLatin1(kDefaults[i]));
    }
    // The old entries are replaced without a question or a message.
    QVERIFY(mDialogs->shown.isEmpty());
}

// The box's caption comes from the application title, which startUp() sets, so start-up has to run
// before the click. FakeDialogs records the message and returns, so the click does not wait for
// anyone to close a box.
void TestMainWindow::helpButton()
{
    MainWindow form;
    form.startUp();
    QCOMPARE(form.windowTitle(), QStringLiteral("Vennamor"));
    showAndActivate(form);
    QTest::mouseClick(form.helpButton(), Qt::LeftButton);
    QCOMPARE(mDialogs->shown.size(), 1);
    const FakeDialogs::Shown box = mDialogs->shown.first();
    QCOMPARE(box.kind, FakeDialogs::Kind::Information);
    // Compared with both the title and its literal text, so neither a caption of its own nor a
    // wrong title would pass.
    QCOMPARE(box.caption, ApplicationTitle());
    QCOMPARE(box.caption, QStringLiteral("Vennamor"));
    QCOMPARE(box.text, QStringLiteral("The labels are 2-5/8 x 1 inch and work with Avery 5160, "
                                      "5260, 5660, 5960, 5979, 8160, and 18660."));
}

// Each row gives the pointer before, the widget moved onto, and the pointer after. Buttons turn
// the standard pointer into the custom one; the window, the frames and the name box turn it back;
// the city and zip boxes leave it as it is. Under the hourglass nothing changes, so moving the
// mouse cannot end a busy state. The values are plain ints, which Qt Test can store and print
// without registering the enum.
void TestMainWindow::pointerRule_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("over");
    QTest::addColumn<int>("after");
    const int standard = int(MousePointer::Default);
    const int hourglass = int(MousePointer::Hourglass);
    const int custom = int(MousePointer::Custom);
    QTest::newRow("standard, start button") << standard << "PushButton6" << custom;
    QTest::newRow("standard, help") << standard << "PushButton1" << custom;
    QTest::newRow("standard, sample") << standard << "PushButton2" << custom;
    QTest::newRow("hand, background") << custom << "Form1" << standard;
    QTest::newRow("hand, name frame") << custom << "Frame1" << standard;
    QTest::newRow("hand, zip frame") << custom << "Frame6" << standard;
    QTest::newRow("hand, name box") << custom << "Text1" << standard;
    QTest::newRow("hand, city box keeps it") << custom << "Text3" << custom;
    QTest::newRow("standard, zip box keeps it") << standard << "Text5" << standard;
    QTest::newRow("hourglass, start button") << hourglass << "PushButton6" << hourglass;
    QTest::newRow("hourglass, background") << hourglass << "Form1" << hourglass;
    QTest::newRow("hourglass, frame") << hourglass << "Frame4" << hourglass;
    QTest::newRow("hourglass, name box") << hourglass << "Text1" << hourglass;
}

void TestMainWindow::pointerRule()
{
    QFETCH(int, before);
    QFETCH(QString, over);
    QFETCH(int, after);
    MainWindow form;
    showAndActivate(form);
    // The form is not its own child, so findChild would not return it under the name "Form1".
    QWidget* target = over == QLatin1String("Form1") ? &form : form.findChild<QWidget*>(over);
    QVERIFY(target);
    // Start from a spot that sets nothing, then move onto the target.
    QTest::mouseMove(form.stateBox(), QPoint(3, 3));
    // Set only after the move to the state box, so that the move onto the target is the one being
    // tested.
    form.setMousePointer(MousePointer(before));
    // A point of the target itself, off any child it holds.
    const QPoint spot = target == &form                    ? QPoint(3, 3)
                        : qobject_cast<QGroupBox*>(target) ? QPoint(3, target->height() - 3)
                                                           : target->rect().center();
    // The points miss the children by the layout's numbers: (3, 3) lies in the window's 8-pixel
    // margin, and in a frame 55 high y is 52, below the box that ends at 20 + 23 = 43. Over a
    // child, the child would get the move instead of the target.
    QTest::mouseMove(target, spot);
    QCOMPARE(int(form.mousePointer()), after);
    // The logical pointer and the cursor on screen are separate things: custom and default both
    // show the arrow here, so the shape alone could not tell them apart.
    const Qt::CursorShape shape = form.cursor().shape();
    if (after == int(MousePointer::Hourglass))
        QCOMPARE(shape, Qt::WaitCursor);
    else
        // Without the cursor file the custom pointer shows no hand: the arrow.
        QCOMPARE(shape, Qt::ArrowCursor);
}

// --- start-up and end ----------------------------------------------------------------

void TestMainWindow::firstStartWritesTheDefaultsBack()
{
    // Makes sure this really is a first start, so the values found afterwards can only come from
    // start-up.
    QVERIFY(!QFileInfo::exists(mEnv->settingsFile()));
    MainWindow form;
    form.startUp();
    QCOMPARE(mDialogs->texts(), QStringList());
    const QLineEdit* boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                                form.zipBox()};
    // Opened after startUp() and on the file itself, so the comparison does not go through the
    // code that wrote it.
    QSettings written(mEnv->settingsFile(), QSettings::IniFormat);
    written.beginGroup(QStringLiteral("Vennamor"));
    // The five fields and no other key: start-up leaves no extra entries in this group.
    QCOMPARE(written.childKeys().size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(boxes[i]->text(), QString::fromLatin1(kDefaults[i]));
        QCOMPARE(written.value(QStringLiteral("Text%1").arg(i + 1)).toString(),
                 QString::fromLatin1(kDefaults[i]));
    }
    QVERIFY(!form.isVisible());  // the load handler does not show the window
}

void TestMainWindow::startRestoresStoredValues()
{
    // Values that a careless round trip would change: spaces at both ends, non-Latin letters, a
    // character that takes two UTF-16 units, an empty text, and characters with a meaning of their
    // own in an INI file.
    const QString values[5] = {QStringLiteral("  Ульяна \U0001F600 "), QString(), QStringLiteral("a=b;#\"\\"),
                               QStringLiteral("NH"), QStringLiteral("04719-1234")};
    for (int i = 0; i < 5; ++i)
        SettingsStore::Write(QStringLiteral("Karvento"), QStringLiteral("Vennamor"),
                             QStringLiteral("Text%1").arg(i + 1), values[i]);
    MainWindow form;
    form.startUp();
    const QLineEdit* boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                                form.zipBox()};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(boxes[i]->text(), values[i]);  // the empty one stays empty
    // The stored empty text is a value, not a gap: start-up has not replaced it with the default
    // "123 Elm Street".
    QCOMPARE(Stored(2), QString());
    QVERIFY(mDialogs->shown.isEmpty());
}

// A damaged file fails each read of its own, and the next keystroke stores what the
// user types over it.
void TestMainWindow::damagedStoreAtStart()
{
    // The section header lacks its closing bracket, so the file cannot be parsed although the
    // lines below look whole.
    const QByteArray damaged("[Vennamor\nText1=Ann\nText2=Elm\n");
    QDir().mkpath(mEnv->configFolder());
    WriteBytes(mEnv->settingsFile(), damaged);

    MainWindow form;
    form.startUp();
    // One report for each of the five reads, in the order of the boxes. A file that is no regular
    // file gives a single report instead, as settingsFileThatIsNoFile shows.
    QCOMPARE(mDialogs->reportedLines(),
             QStringList({"Form1.Form_Load:128", "Form1.Form_Load:130", "Form1.Form_Load:132",
                          "Form1.Form_Load:134", "Form1.Form_Load:136"}));
    for (QLineEdit* box : {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(), form.zipBox()})
        QVERIFY(box->text().isEmpty());
    QCOMPARE(mOfficesStarted, 1);  // start-up went on to its last step
    QCOMPARE(mEnds, 0);
    // The file is compared byte for byte, so the user's data is still there to be repaired by hand
    // after a failed start.
    QCOMPARE(ReadBytes(mEnv->settingsFile()), damaged);  // start-up wrote nothing

    // Forgets the start-up's reports, so that the count below covers the typing alone.
    mDialogs->clear();
    showAndActivate(form);
    form.nameBox()->setFocus();
    QTest::keyClicks(form.nameBox(), QStringLiteral("Bo"));
    QCOMPARE(form.nameBox()->text(), QStringLiteral("Bo"));
    QCOMPARE(mDialogs->shown.size(), 0);
    // The same kind of read that failed during start-up now succeeds. Its default is empty, so
    // "Bo" can only come from the file.
    QCOMPARE(SettingsStore::Read(QStringLiteral("Karvento"), QStringLiteral("Vennamor"),
                                 QStringLiteral("Text1"), QString()),
             QStringLiteral("Bo"));
}

void TestMainWindow::settingsFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");   // what stands at the settings file's path
    QTest::addColumn<QString>("named");  // how the report names it
    QTest::newRow("a folder") << "folder"
                              << "a folder";
    // Opening it for reading would wait for a writer for ever.
    QTest::newRow("a named pipe") << "fifo"
                                  << "a named pipe";
    QTest::newRow("a socket") << "socket"
                              << "a socket";
}

// Whatever is no regular file at the settings file's path is one report at the first
// read; the start goes on to its end, nothing is read from it or written to it, and
// typing afterwards adds no box for the same cause.
void TestMainWindow::settingsFileThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    const QString path = mEnv->settingsFile();
    const QByteArray native = QFile::encodeName(path);
    QDir().mkpath(mEnv->configFolder());
    int listener = -1;
    // Closes the socket on every way out, including the early return of a failed QVERIFY. It
    // captures by reference, so it sees the descriptor opened later; the -1 marks rows that open
    // none.
    auto closeListener = qScopeGuard([&] {
        if (listener >= 0)
            ::close(listener);
    });
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else {
        // Binding a Unix socket to a path creates the socket's entry in the file system, and that
        // entry is what the start has to recognise.
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path has to fit into the fixed array with room for a closing zero, hence "less than"
        // and not "at most". The zero itself comes from the empty braces above.
        QVERIFY2(size_t(native.size()) < sizeof(address.sun_path), native.constData());
        std::copy(native.cbegin(), native.cend(), address.sun_path);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(listener, 1), 0);
    }
    struct stat before;
    // Describes the entry itself without opening it, so it cannot block on the pipe, and keeps its
    // identity for the comparison at the end.
    QCOMPARE(::lstat(native.constData(), &before), 0);

    MainWindow form;
    form.startUp();
    QCOMPARE(mDialogs->reportedLines(), QStringList({"Form1.Form_Load:128"}));
    const QString text = mDialogs->shown.first().text;
    QVERIFY2(text.contains(path + " is " + named + ", not a regular file"), qPrintable(text));
    for (QLineEdit* box : {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(), form.zipBox()})
        QVERIFY(box->text().isEmpty());
    QCOMPARE(mOfficesStarted, 1);
    QCOMPARE(mEnds, 0);

    showAndActivate(form);
    form.nameBox()->setFocus();
    QTest::keyClicks(form.nameBox(), QStringLiteral("Bo"));
    // Replaces the typed "Bo" and changes all five boxes, so each field has had its chance to
    // raise a second report.
    form.fillSample();
    QCOMPARE(form.nameBox()->text(), QStringLiteral("Karvento"));
    QCOMPARE(mDialogs->shown.size(), 1);
    struct stat after;
    QCOMPARE(::lstat(native.constData(), &after), 0);
    // The same inode means the entry was not removed and replaced by a new file; the mode, which
    // holds type and permissions, shows that it is still of the same kind.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

void TestMainWindow::failedWriteIsReportedOnceAndNothingIsLost()
{
    // The configuration folder cannot be made: a file stands in its place.
    QDir(mEnv->configFolder()).removeRecursively();
    WriteBytes(mEnv->configFolder(), "not a folder");

    MainWindow form;
    form.startUp();
    // Five failed write-backs during start-up, one report.
    QCOMPARE(mDialogs->reportedLines(), QStringList({"Form1.Text1_Change:100"}));
    // The report names the file concerned, so the user can find the cause.
    QVERIFY(mDialogs->shown.first().text.contains(mEnv->settingsFile()));
    // The last box is filled although its write failed: a field's value does not depend on its
    // being stored.
    QCOMPARE(form.zipBox()->text(), QStringLiteral("04719"));

    showAndActivate(form);
    form.addressBox()->setFocus();
    // Three more changes that cannot be stored, followed by the sample's five, and still only the
    // report from start-up.
    QTest::keyClicks(form.addressBox(), QStringLiteral("Oak"));
    form.fillSample();
    QCOMPARE(mDialogs->shown.size(), 1);
    QCOMPARE(form.nameBox()->text(), QStringLiteral("Karvento"));
    QCOMPARE(mEnds, 0);
    QCOMPARE(mOfficesStarted, 1);
}

void TestMainWindow::handCursorIsLoaded()
{
    // Written before startUp(), which loads the cursor. The two coordinates differ, so a reader
    // that swapped them would be noticed.
    WriteBytes(ProgramFolder() + QStringLiteral("/HAND-M.CUR"), CursorFile(5, 9));
    MainWindow form;
    form.startUp();
    QCOMPARE(mDialogs->texts(), QStringList());
    QVERIFY(form.customPointer().has_value());
    QCOMPARE(form.customPointer()->hotSpot(), QPoint(5, 9));

    showAndActivate(form);
    QTest::mouseMove(form.startButton());
    QCOMPARE(form.mousePointer(), MousePointer::Custom);
    // With the file loaded the custom pointer is a real picture; in pointerRule, without the file,
    // the same pointer state shows the arrow.
    QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(form.cursor().hotSpot(), QPoint(5, 9));
    // The window's own margin, which sets the standard pointer again even when a cursor has been
    // loaded.
    QTest::mouseMove(&form, QPoint(2, 2));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
}

void TestMainWindow::skinBesideTheProgram()
{
    const QByteArray sheet("QPushButton { color: rgb(1, 2, 3); }");
    QDir().mkpath(ProgramFolder() + QStringLiteral("/x"));
    WriteBytes(ProgramFolder() + QStringLiteral("/x/o.cjs"), sheet);
    MainWindow form;
    // Taken before start-up as the reference: the skin may change window and frames but not the
    // boxes.
    const QColor boxBase = form.nameBox()->palette().color(QPalette::Base);
    form.startUp();
    QCOMPARE(mDialogs->texts(), QStringList());
    // The file's text becomes the style sheet unchanged.
    QCOMPARE(form.styleSheet(), QString::fromUtf8(sheet));
    // Window and frames on the button face; the boxes keep their window colours.
    QCOMPARE(form.backgroundRole(), QPalette::Button);
    for (QGroupBox* frame :
         {form.nameFrame(), form.addressFrame(), form.cityFrame(), form.stateFrame(), form.zipFrame()})
        QCOMPARE(frame->backgroundRole(), QPalette::Button);
    QCOMPARE(form.nameBox()->palette().color(QPalette::Base), boxBase);
    QCOMPARE(form.nameBox()->backgroundRole(), QPalette::Base);
}

void TestMainWindow::startupFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("cursor file that is no cursor") << "cursor" << QStringList{"Form1.Form_Load:124"};
    QTest::newRow("damaged skin file") << "skin" << QStringList{"Form1.Form_Load:100"};
    // The home page's draw with no opener installed: nothing to say.
    QTest::newRow("no browser opener") << "opener" << QStringList();
}

// Each fault is set up after the form exists and before startUp(), which is early enough because
// the files are read there. Whatever fails, the later steps have to run: title, fields, store and
// the office check.
void TestMainWindow::startupFaults()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, reported);
    MainWindow form;
    if (fault == QLatin1String("cursor")) {
        WriteBytes(ProgramFolder() + QStringLiteral("/HAND-M.CUR"), "no cursor at all");
    } else if (fault == QLatin1String("skin")) {
        QDir().mkpath(ProgramFolder() + QStringLiteral("/x"));
        // The bytes FF and FE occur in no valid UTF-8 text, so the file cannot be decoded as a
        // style sheet.
        WriteBytes(ProgramFolder() + QStringLiteral("/x/o.cjs"), "QWidget { \xff\xfe }");
    } else {
        // 0.065 falls in the range that opens the home page, 0.06 up to but not including 0.07, so
        // the start really looks for an opener. PATH then names a folder that is not created here,
        // so none is found.
        mRandom->r = 0.065;
        mEnv->setEnv("PATH", (mEnv->root() + QStringLiteral("/nowhere")).toUtf8());
    }
    form.startUp();
    QCOMPARE(mDialogs->reportedLines(), reported);
    // Start-up went on with every later step.
    QCOMPARE(form.windowTitle(), QStringLiteral("Vennamor"));
    QCOMPARE(form.zipBox()->text(), QStringLiteral("04719"));
    QCOMPARE(Stored(5), QStringLiteral("04719"));
    QCOMPARE(mOfficesStarted, 1);
    // Holds in each row: two have no cursor file, and the third has one that cannot be read.
    QVERIFY(!form.customPointer().has_value());
}

void TestMainWindow::homePageDraw_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<bool>("opens");
    QTest::newRow("n = 1") << 0.0 << false;
    QTest::newRow("n = 6") << 0.0599 << false;
    QTest::newRow("n = 7, lowest") << 0.06 << true;
    QTest::newRow("n = 7") << 0.0699 << true;
    QTest::newRow("n = 8") << 0.07 << false;
    QTest::newRow("n = 100") << 0.9999 << false;
}

void TestMainWindow::homePageDraw()
{
    QFETCH(double, r);
    QFETCH(bool, opens);
    mRandom->r = r;
    MainWindow form;
    QStringList opened;
    // Replaces the opener of this one form, so no process is started and the addresses can be
    // counted.
    MainWindowSeam::SetOpenUrl(form, [&](const QString& url) {
        // Opened before the fields are filled.
        QVERIFY(form.nameBox()->text().isEmpty());
        opened << url;
    });
    form.startUp();
    QCOMPARE(mRandom->randomized, 1);
    // With the list compared as a whole, a second opening would fail as surely as none.
    QCOMPARE(opened, opens ? QStringList{MakerHomePage()} : QStringList());
    QCOMPARE(mDialogs->texts(), QStringList());
}

namespace {

// A stand-in xdg-open first on PATH that writes down the arguments it was given
// to the file it returns.
QString StandInOpener(TestEnvironment& env)
{
    // The script writes the number of its arguments and then each argument, every one followed by
    // a bar, so one argument "u" gives "1|u|" and an address split in two would start with "2|".
    // It writes to a .part file and renames it at the end, so once the returned path exists its
    // content is complete. mv is called by its full path because PATH no longer leads to it.
    const QString bin = env.root() + QStringLiteral("/bin");
    const QString out = env.root() + QStringLiteral("/opened");
    QDir().mkpath(bin);
    WriteBytes(bin + QStringLiteral("/xdg-open"),
               QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1.part'\n"
                              "/bin/mv '%1.part' '%1'\n")
                   .arg(out)
                   .toUtf8());
    // Without the execute permission the file would not be accepted as a program.
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH holds only this folder, so the desktop's real opener cannot be reached by mistake.
    env.setEnv("PATH", bin.toUtf8());
    return out;
}

}  // namespace

void TestMainWindow::homePageThroughTheOpener_data()
{
    QTest::addColumn<double>("r");
    QTest::newRow("n = 7, lowest") << 0.06;
    QTest::newRow("n = 7") << 0.0699;
}

// When the draw says so, the start hands the maker's home page to the real opener
// (a stand-in here), and says nothing.
void TestMainWindow::homePageThroughTheOpener()
{
    QFETCH(double, r);
    // Has to come before startUp(), which looks the opener up through PATH.
    const QString out = StandInOpener(*mEnv);
    mRandom->r = r;
    MainWindow form;
    form.startUp();
    // The opener runs as a process of its own, so its result may appear only some time after
    // startUp() has returned.
    QTRY_VERIFY(QFileInfo::exists(out));
    QCOMPARE(QString::fromUtf8(ReadBytes(out)), QStringLiteral("1|") + MakerHomePage() + QLatin1Char('|'));
    QCOMPARE(mDialogs->texts(), QStringList());
}

void TestMainWindow::urlOpenerPassesTheAddressWithoutAShell()
{
    const QString out = StandInOpener(*mEnv);

    // Holds a space, both kinds of quotes, a semicolon and an ampersand, each of which a shell
    // would interpret. If a shell read it, the text would be split and its touch command would
    // create a file under the test's root.
    const QString url =
        QStringLiteral("https://example.test/a b?x=\"1\";touch %1/hacked&y='2'").arg(mEnv->root());
    OpenUrlDetached(url);
    QTRY_VERIFY(QFileInfo::exists(out));
    QCOMPARE(QString::fromUtf8(ReadBytes(out)), QStringLiteral("1|") + url + QLatin1Char('|'));
    // Checked only after the opener has run; before that, a missing file would prove nothing.
    QVERIFY(!QFileInfo::exists(mEnv->root() + QStringLiteral("/hacked")));
}

void TestMainWindow::wordProcessorCheck_data()
{
    QTest::addColumn<bool>("officeFails");
    QTest::newRow("office starts") << false;
    QTest::newRow("no office") << true;
}

void TestMainWindow::wordProcessorCheck()
{
    QFETCH(bool, officeFails);
    mOfficeFails = officeFails;
    MainWindow form;
    // When the advice shows, the fields are already restored and written back.
    QStringList storedAtAdvice;
    // Runs at the moment a dialog is shown, so it captures the store as it is then and not as it
    // is after startUp() has returned.
    mDialogs->onShow = [&](const FakeDialogs::Shown&) {
        for (int i = 1; i <= 5; ++i)
            storedAtAdvice << Stored(i);
    };
    form.startUp();
    QCOMPARE(mOfficesStarted, 1);
    QVERIFY(!form.isVisible());
    if (officeFails) {
        QCOMPARE(mDialogs->shown.size(), 1);
        QCOMPARE(mDialogs->shown.first().kind, FakeDialogs::Kind::Information);
        QCOMPARE(mDialogs->shown.first().caption, QStringLiteral("Vennamor"));
        QCOMPARE(mDialogs->shown.first().text, QString::fromUtf8(kWordAdvice));
        QCOMPARE(mEnds, 1);
        // All five fields were stored before the advice appeared, so ending the program afterwards
        // loses none of them.
        QCOMPARE(storedAtAdvice, QStringList({"Karvento", "123 Elm Street", "Marrowby", "NH", "04719"}));
    } else {
        QCOMPARE(mDialogs->shown.size(), 0);
        QCOMPARE(mEnds, 0);
        // The check only starts the office and quits it again: no other call, such as opening a
        // document, reached the backend.
        QCOMPARE(mOffice->names(), QStringList{"quit"});
        // The backend has been released too, so no office stays behind after the check. The flag
        // is readable because the test shares the control object.
        QVERIFY(mOffice->destroyed);
    }
}

void TestMainWindow::shownWithTheNameSelected()
{
    MainWindow form;
    form.startUp();
    form.ShowAtStart();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // ShowAtStart() sets the focus itself; unlike the other tests, this one neither calls
    // showAndActivate() nor focuses a box.
    QCOMPARE(QApplication::focusWidget(), form.nameBox());
    QCOMPARE(form.nameBox()->selectedText(), QStringLiteral("Karvento"));
    // The key replaces the selected name at once, so a user can start typing without clearing the
    // field.
    QTest::keyClick(form.nameBox(), Qt::Key_B);
    QCOMPARE(Stored(1), QStringLiteral("b"));

    // Coming back to the window (after a box, or from another program) keeps the
    // caret where it was, so a key does not wipe what was typed.
    form.nameBox()->setText(QStringLiteral("Bob"));
    form.nameBox()->setCursorPosition(3);
    // Sends the event that a return to the window would cause, without needing a second window.
    // The reason is what counts: focus by Tab, click or program selects all, this one must not.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(form.nameBox(), &back);
    QCOMPARE(form.nameBox()->selectedText(), QString());
}

void TestMainWindow::closingEndsTheProgram()
{
    MainWindow form;
    form.startUp();
    showAndActivate(form);
    // A successful start must not have reached the program-end hook, so the one call counted below
    // belongs to close().
    QCOMPARE(mEnds, 0);
    form.close();
    QCOMPARE(mEnds, 1);
}

}  // namespace vennamor

// Supplies main() with a QApplication and runs the slots of the class. The .moc file is included
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(vennamor::TestMainWindow)
#include "test_main_window.moc"
