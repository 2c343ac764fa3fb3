// How the program presents itself: the title rule, the skin, the system colours
// and the program icon.
#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/ProgramFolder.h"
#include "common/ProgramIcon.h"
#include "common/TestSeams.h"
#include "support/TestEnvironment.h"
#include "widgets/Controls.h"
#include "widgets/PictureBox.h"
#include "widgets/Skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace vennamor {

namespace {
// Records the calls of ApplySkin whose effect shows (the file loaded, the window
// skinned), and how the form looked when the file was loaded. The options and settings
// change nothing that a skin made of a style sheet shows, so they are not looked at.
class RecordingSkin : public SkinComponent {
public:
    // Entries stay in call order, so one comparison checks both which calls were made and their
    // sequence.
    QStringList calls;
    // Taken inside LoadSkin, because looking after ApplySkin returns could not tell whether the
    // recolouring came before or after the load.
    bool frameWasFaceAtLoad = false;
    // Not owned. A test that wants the look at load time sets it before ApplySkin; left null, the
    // flag above stays false.
    QWidget* frame = nullptr;
    // When not empty, LoadSkin throws an AppError with this text, standing for a component that
    // refuses the file.
    QString loadError;

    void LoadSkin(const QString& path, const QString& iniFileName) override
    {
        // A null second argument is recorded as the word null and an empty one as nothing, so
        // "LoadSkin(path,)" in an expectation means empty but not null.
        calls << QStringLiteral("LoadSkin(%1,%2)").arg(path, iniFileName.isNull() ? "null" : iniFileName);
        frameWasFaceAtLoad =
            frame && frame->backgroundRole() == QPalette::Button && frame->autoFillBackground();
        // Thrown after the call is recorded, so a failing load still shows up in the list.
        if (!loadError.isEmpty())
            throw AppError(loadError);
    }
    qint32 ApplyOptions() const override { return 0; }
    void setApplyOptions(qint32) override {}
    void setSetting5(bool) override {}
    void setSetting10(bool) override {}
    void ApplyWindow(QWidget* window) override { calls << "ApplyWindow(" + window->objectName() + ")"; }
};

// A small window in the main window's manner: white, with a frame holding a label,
// a text box, push button, option button, check box, scroll bar and picture box.
struct Window {
    // The form is a plain member and the rest are raw pointers that Qt's parent links delete with
    // it. The frame has to be declared before the label and the text box, since members are
    // initialised in this order and those two take it as parent.
    QWidget form;
    QGroupBox* frame = new QGroupBox("Name", &form);
    QLabel* label = new QLabel("Zoom:", frame);
    QLineEdit* text = new QLineEdit(frame);
    QPushButton* button = new QPushButton("Help", &form);
    QRadioButton* option = new QRadioButton(&form);
    QCheckBox* check = new QCheckBox(&form);
    QScrollBar* scroll = new QScrollBar(&form);
    PictureBox* picture = new PictureBox(&form);

    Window()
    {
        // RecordingSkin writes this name into its ApplyWindow entry, which is how a test knows the
        // right window was passed.
        form.setObjectName("Form1");
        // Starting all white makes each recolouring visible: a widget that is still white was left
        // alone.
        for (QWidget* w : all())
            SetWhiteBackground(w);
    }
    QList<QWidget*> all() { return {&form, frame, label, text, button, option, check, scroll, picture}; }
};

// Asks for the palette role and not for a colour, so the answer holds under whatever palette the
// system has.
bool IsFace(QWidget* w)
{
    return w->autoFillBackground() && w->backgroundRole() == QPalette::Button;
}
// The role is checked as well as the colour. A widget switched to the button role fails here even
// under a palette whose button colour is white.
bool IsWhite(QWidget* w)
{
    return w->autoFillBackground() && w->backgroundRole() == QPalette::Window &&
           w->palette().color(QPalette::Window) == QColor(Qt::white);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    // The destructor closes the file when the function returns, so the bytes are written out
    // before the caller has the skin read.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

class TestSkin : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and again for each data row, so a skin file written by one
    // row is not found by the next.
    void init()
    {
        mEnv = std::make_unique<TestEnvironment>();
        mProgram = mEnv->root() + "/program";
        QVERIFY(QDir().mkpath(mProgram));
        // From here on SkinPath() leads into the test's own folder, which starts empty, instead of
        // the folder of the test executable.
        mProgramFolder = std::make_unique<ProgramFolderOverride>(mProgram);
    }
    void cleanup()
    {
        // The override goes before the environment whose folder it names. Resetting both here also
        // matters for the next init: an assignment there would build the new object while the old
        // one was still alive.
        mProgramFolder.reset();
        mEnv.reset();
    }

    void titleRule_data();
    void titleRule();
    void applicationTitleIsTheWholeProductName();
    void skinPathIsBesideTheProgram();
    void withoutSkinFileNothingIsTouched_data();
    void withoutSkinFileNothingIsTouched();
    void skinFilePresent();
    void skinComponentFailureRisesAndSkipsTheRest();
    void styleSheetSkinAppliesTheFile();
    void damagedSkinFails_data();
    void damagedSkinFails();
    void systemFaceColors();
    void faceColourFollowsTheSystem();
    void pushButtonOfEitherWindow();
    void programIcon();

private:
    std::unique_ptr<TestEnvironment> mEnv;
    std::unique_ptr<ProgramFolderOverride> mProgramFolder;
    QString mProgram;
};

// The rows pin the rule down: the last blank and what follows it are cut once, whatever the
// length, then again while more than 40 characters and a blank remain. The 52-character name goes
// to 43 and then to 38, where it stops.
void TestSkin::titleRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("no blank: kept whole") << "Vennamor"
                                          << "Vennamor";
    QTest::newRow("one blank") << "Vennamor Labels"
                               << "Vennamor";
    QTest::newRow("three words") << "Alpha Beta Gamma"
                                 << "Alpha Beta";
    QTest::newRow("short name still loses a word") << "A B"
                                                   << "A";
    // The last blank is at position 0, so the cut leaves nothing.
    QTest::newRow("leading blank") << " Vennamor"
                                   << "";
    QTest::newRow("trailing blank") << "Vennamor "
                                    << "Vennamor";
    QTest::newRow("41 characters") << QString(20, 'a') + " " + QString(20, 'b') << QString(20, 'a');
    // 46 characters become 41 after losing " tail", still one too many, so the second word goes
    // too and 20 remain.
    QTest::newRow("41 after the first cut: cut again")
        << QString(20, 'a') + " " + QString(20, 'b') + " tail" << QString(20, 'a');
    // 45 characters become 40 after the first cut, and 40 is within the limit.
    QTest::newRow("exactly 40 after a cut: kept")
        << QString(20, 'a') + " " + QString(19, 'b') + " tail" << QString(20, 'a') + " " + QString(19, 'b');
    // Eight words, 52 characters: words go until 40 or fewer remain.
    QTest::newRow("eight words, 52 characters") << "Alpha Bravo Charlie Delta Echo Foxtrot Golf Hotel123"
                                                << "Alpha Bravo Charlie Delta Echo Foxtrot";
    // The cut leaves 45 characters with no blank to cut at, so the title stays over the limit.
    QTest::newRow("long single word after cuts") << QString(45, 'x') + " y" << QString(45, 'x');
}

void TestSkin::titleRule()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(DeriveApplicationTitle(name), title);
    // Holds for each row: a title may exceed 40 characters only when it is a single word.
    QVERIFY(title.size() <= 40 || !title.contains(' '));
}

void TestSkin::applicationTitleIsTheWholeProductName()
{
    const QString displayName = QGuiApplication::applicationDisplayName();
    // A title that differs from the product name, so that the effect of SetApplicationTitle() can
    // be seen.
    const ApplicationTitleOverride undoneAfterTheTest(QStringLiteral("Another Title"));
    QCOMPARE(ApplicationTitle(), QString("Another Title"));
    SetApplicationTitle();
    QCOMPARE(ApplicationTitle(), QString("Vennamor"));
    QCOMPARE(ProductName(), QString("Vennamor"));
    // Window captions are not touched by the title.
    QCOMPARE(QGuiApplication::applicationDisplayName(), displayName);
}

void TestSkin::skinPathIsBesideTheProgram()
{
    QCOMPARE(SkinPath(), mProgram + "/x/o.cjs");
    // A null folder, laid over the one from init, brings back the executable's own folder.
    const ProgramFolderOverride realFolder{QString()};
    QCOMPARE(SkinPath(), QCoreApplication::applicationDirPath() + "/x/o.cjs");
}

// Near misses: in each row something is absent or of the wrong kind, so no regular file stands at
// x/o.cjs.
void TestSkin::withoutSkinFileNothingIsTouched_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("no file") << "";
    QTest::newRow("only the folder x") << "x";
    QTest::newRow("a folder named o.cjs") << "x/o.cjs";
    QTest::newRow("the file beside, not in x") << "o.cjs file";
}

void TestSkin::withoutSkinFileNothingIsTouched()
{
    QFETCH(QString, what);
    // This row's text is a marker and not a path; the other non-empty rows name a folder to make
    // under the program folder.
    if (what == "o.cjs file")
        WriteFile(mProgram + "/o.cjs", "QWidget {}");
    else if (!what.isEmpty())
        QVERIFY(QDir().mkpath(mProgram + "/" + what));

    Window w;
    RecordingSkin skin;
    ApplySkin(&w.form, skin);
    QVERIFY(skin.calls.isEmpty());
    for (QWidget* widget : w.all())
        QVERIFY2(IsWhite(widget), widget->metaObject()->className());
    QVERIFY(w.form.styleSheet().isEmpty());
}

void TestSkin::skinFilePresent()
{
    WriteFile(SkinPath(), "QGroupBox { font-weight: bold; }");
    Window w;
    RecordingSkin skin;
    skin.frame = w.frame;
    ApplySkin(&w.form, skin);

    QCOMPARE(skin.calls, (QStringList{"LoadSkin(" + mProgram + "/x/o.cjs,)", "ApplyWindow(Form1)"}));
    QVERIFY(skin.frameWasFaceAtLoad);
    // The picture box turns to the face colour here, whereas UseSystemFaceColors alone leaves it
    // white.
    for (QWidget* widget :
         {&w.form, static_cast<QWidget*>(w.frame), static_cast<QWidget*>(w.label),
          static_cast<QWidget*>(w.option), static_cast<QWidget*>(w.check), static_cast<QWidget*>(w.picture)})
        QVERIFY2(IsFace(widget), widget->metaObject()->className());
    for (QWidget* widget :
         {static_cast<QWidget*>(w.text), static_cast<QWidget*>(w.button), static_cast<QWidget*>(w.scroll)})
        QVERIFY2(IsWhite(widget), widget->metaObject()->className());
}

void TestSkin::skinComponentFailureRisesAndSkipsTheRest()
{
    // An empty file is enough: its presence makes ApplySkin call the component, and RecordingSkin
    // never reads it.
    WriteFile(SkinPath(), "");
    Window w;
    RecordingSkin skin;
    skin.loadError = "damaged";
    QVERIFY_THROWS_EXCEPTION(AppError, ApplySkin(&w.form, skin));
    QCOMPARE(skin.calls, QStringList{"LoadSkin(" + mProgram + "/x/o.cjs,)"});  // the window is not skinned
    QVERIFY(IsFace(w.frame));  // recoloured before the component was asked
}

void TestSkin::styleSheetSkinAppliesTheFile()
{
    // The non-ASCII comment makes the comparison below fail if the file is decoded as anything but
    // UTF-8.
    const QByteArray sheet = "QGroupBox { color: #204080; } /* Größe, 名前 */\n";
    WriteFile(SkinPath(), sheet);
    Window w;
    StyleSheetSkin skin;
    ApplySkin(&w.form, skin);
    QCOMPARE(w.form.styleSheet(), QString::fromUtf8(sheet));
    // The window is never shown, and Qt puts style sheet colours into a widget's palette when it
    // is polished, so polishing is forced before the palette is read.
    w.form.ensurePolished();
    w.frame->ensurePolished();
    QCOMPARE(w.frame->palette().color(QPalette::WindowText), QColor("#204080"));
}

// Each row breaks UTF-8 in its own way: bytes that cannot occur, a lead byte with nothing after
// it, and a surrogate, which UTF-8 does not allow.
void TestSkin::damagedSkinFails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("invalid UTF-8") << QByteArray("QWidget { color: red; } \xff\xfe\x80");
    QTest::newRow("cut in a character") << QByteArray("QLabel { font-family: \"Gr\xc3");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
}

void TestSkin::damagedSkinFails()
{
    QFETCH(QByteArray, bytes);
    WriteFile(SkinPath(), bytes);
    Window w;
    StyleSheetSkin skin;
    try {
        ApplySkin(&w.form, skin);
        QFAIL("a damaged skin loaded");
    } catch (const AppError& e) {
        // The message has to name the file, so that a user can tell which one is damaged.
        QVERIFY2(e.description().contains(SkinPath()), qPrintable(e.description()));
    }
    QVERIFY(w.form.styleSheet().isEmpty());  // the steps after loading did not run
}

void TestSkin::systemFaceColors()
{
    Window w;
    UseSystemFaceColors(&w.form);
    for (QWidget* widget : {&w.form, static_cast<QWidget*>(w.frame), static_cast<QWidget*>(w.label),
                            static_cast<QWidget*>(w.option), static_cast<QWidget*>(w.check)})
        QVERIFY2(IsFace(widget), widget->metaObject()->className());
    for (QWidget* widget : {static_cast<QWidget*>(w.picture), static_cast<QWidget*>(w.text),
                            static_cast<QWidget*>(w.button), static_cast<QWidget*>(w.scroll)})
        QVERIFY2(IsWhite(widget), widget->metaObject()->className());
}

void TestSkin::faceColourFollowsTheSystem()
{
    // The button face is the system's colour by reference: when the system palette
    // changes, the recoloured window follows; the white text box does not.
    const QPalette old = QApplication::palette();
    Window w;
    UseSystemFaceColors(&w.form);
    w.form.resize(300, 300);  // the children sit at the top-left, the bottom-right is the form's
    w.form.show();
    QCOMPARE(w.frame->palette().color(w.frame->backgroundRole()), old.color(QPalette::Button));

    QPalette changed = old;
    changed.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    // The palette belongs to the whole application, so the old one is put back at the end for the
    // tests that follow.
    QApplication::setPalette(changed);
    QCoreApplication::processEvents();  // the change reaches widgets as posted events
    QCOMPARE(w.form.palette().color(w.form.backgroundRole()), QColor(0x12, 0x34, 0x56));
    QCOMPARE(w.frame->palette().color(w.frame->backgroundRole()), QColor(0x12, 0x34, 0x56));
    QCOMPARE(w.text->palette().color(w.text->backgroundRole()), QColor(Qt::white));

    // The palette checks above show what the widget would use; this pixel shows that the form is
    // really painted with it.
    const QImage shot = w.form.grab().toImage();
    QCOMPARE(QColor(shot.pixel(290, 290)), QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(old);
}

void TestSkin::programIcon()
{
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    QList<QSize> sizes = icon.availableSizes();
    // Sorted by width so that the comparison does not depend on the order in which the icon lists
    // its sizes.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{32, 32}, {48, 48}, {128, 128}, {256, 256}}));
    for (const QSize& size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        // A transparent centre would mean that a size is listed but has no picture.
        QVERIFY(image.pixelColor(size.width() / 2, size.height() / 2).alpha() > 0);  // drawn, not empty
    }
}

// The one maker of both windows' push buttons.
void TestSkin::pushButtonOfEitherWindow()
{
    const QPalette old = QApplication::palette();
    QWidget window;
    window.resize(200, 100);
    // Set before the button is made. The button must still end up with its own 11.25 points and
    // not inherit the window's 9.
    window.setFont(WindowFont());
    QPushButton* button = MakePushButton(&window, "Zoom In", TwipRect::fromTwips(240, 300, 1500, 405));
    UseSystemFaceColors(&window);  // the preview's load, a skin's too
    window.show();

    QCOMPARE(button->parentWidget(), &window);
    QCOMPARE(button->text(), QString("Zoom In"));
    // 15 twips make one pixel: 240, 300, 1500 and 405 become 16, 20, 100 and 27.
    QCOMPARE(button->geometry(), QRect(16, 20, 100, 27));
    QCOMPARE(button->font().family(), QString("Arial"));
    QCOMPARE(button->font().pointSizeF(), 11.25);
    QVERIFY(button->font().bold());
    QCOMPARE(window.font().pointSizeF(), 9.0);
    QVERIFY(window.font().bold());
    QVERIFY(button->hasMouseTracking());

    // White to its corners on the button-face window.
    const QColor face = old.color(QPalette::Button);
    // If the face were white too, the corner pixels below could not tell button from window.
    QVERIFY(face != QColor(Qt::white));
    const QImage shot = window.grab().toImage();
    QCOMPARE(QColor(shot.pixel(16, 20)), QColor(Qt::white));
    // The button covers x 16 to 115 and y 20 to 46, so this is its last pixel; x 14 in the next
    // check is two pixels outside its left edge.
    QCOMPARE(QColor(shot.pixel(16 + 99, 20 + 26)), QColor(Qt::white));
    QCOMPARE(QColor(shot.pixel(14, 20)), face);

    // The white face keeps black text, also when the system's button text turns light
    // (a dark scheme), where the system's colour would vanish on white.
    QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QPalette changed = old;
    changed.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(changed);
    // Delivers the posted palette change first; without it the checks below could pass merely
    // because the button had not heard of it yet.
    QCoreApplication::processEvents();
    QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QCOMPARE(button->palette().color(QPalette::Button), QColor(Qt::white));
    QApplication::setPalette(old);
}

}  // namespace vennamor

// Widgets need a full QApplication, which this macro creates and the guiless one does not.
QTEST_MAIN(vennamor::TestSkin)
#include "test_skin.moc"
