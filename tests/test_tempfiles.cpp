// The temporary folder and the files of a run, with the word-processor double: a
// private folder that someone else has taken, a TEMP that is not a folder, files
// planted by another user in a shared folder, and the leftovers of earlier runs.
// Cases with "another user" chown to nobody and need root (as CI runs).
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "common/Config.h"
#include "common/HeldDocument.h"
#include "common/RunFiles.h"
#include "common/TempFolder.h"
#include "labels/Snapshot.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"
#include "widgets/PictureBox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

constexpr uid_t kNobody = 65534;

QString Sheet()
{
    return QStringLiteral("Company Name\nAddress\nCity State Zip Code\n").repeated(30);
}

// Everything in `folder`, hidden entries and links included.
QStringList EntriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct stat Lstat(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A small picture unlike any page, so that a page made from it would show.
QByteArray SmallBitmap()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return buffer.data();
}

bool GiveToNobody(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

QString UserName(uid_t uid)
{
    const struct passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// Whether the user's primary group is a group of the user's own (named as the user,
// no other members), as Debian makes them.
bool HasOwnGroup()
{
    const struct passwd* pw = ::getpwuid(::getuid());
    const struct group* gr = ::getgrgid(::getgid());
    if (!pw || !gr || std::strcmp(gr->gr_name, pw->pw_name) != 0)
        return false;
    for (char** member = gr->gr_mem; *member; ++member) {
        if (std::strcmp(*member, pw->pw_name) != 0)
            return false;
    }
    return true;
}

void Chmod(const QString& path, mode_t mode)
{
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A copy of the program in a process of its own that makes one of its folders (a
// run folder of `kind`, or with "fallback" the folder TempFolder() gives) with a file
// in it, says where, and waits; killed, it leaves the folder as a crash does.
class FolderCopy {
public:
    explicit FolderCopy(const QString& kind)
        : mChild([kind] {
              std::unique_ptr<RunFolder> run;
              QString folder;
              if (kind == QLatin1String("fallback")) {
                  folder = TempFolder();
                  WriteBytes(folder + "/tavrik12345678.doc", "a killed run's document");
              } else {
                  run = std::make_unique<RunFolder>(kind);
                  folder = run->path();
                  WriteBytes(run->filePath("labels.pdf"), "a killed run's PDF");
              }
              // The run folder stays held: the child waits until it is killed.
              (void)run.release();
              return QFile::encodeName(folder);
          }),
          mFolder(QFile::decodeName(mChild.said()))
    {}

    const QString& folder() const { return mFolder; }
    void kill() { mChild.kill(); }

private:
    WaitingChild mChild;
    QString mFolder;
};

}  // namespace

class TestTempFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startFolder = QDir::currentPath(); }
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        dialogs = std::make_unique<FakeDialogs>();
        word = std::make_unique<FakeWordFactory>();
        word->setup = [](FakeWordBackend::Control& c) { c.openText = Sheet(); };
        form = std::make_unique<MainWindow>();
        form->show();
        QLineEdit* boxes[] = {form->nameBox(), form->addressBox(), form->cityBox(), form->stateBox(),
                              form->zipBox()};
        const QStringList values = {"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(values[i]);
    }
    void cleanup()
    {
        QDir::setCurrent(startFolder);
        mount.reset();
        form.reset();
        word.reset();
        dialogs.reset();
        env.reset();
    }

    void takenPrivateFolder_data()
    {
        QTest::addColumn<QString>("taken");    // what stands at vennamor-<uid>
        QTest::addColumn<bool>("runtimeDir");  // the session has XDG_RUNTIME_DIR
        const char* kinds[] = {"another user's folder", "a folder open to all", "a link to a folder",
                               "a file"};
        for (const char* kind : kinds) {
            QTest::addRow("%s, runtime folder", kind) << kind << true;
            QTest::addRow("%s, no runtime folder", kind) << kind << false;
        }
        QTest::newRow("a file, the runtime folder's name taken too") << "a file" << true;
    }

    // Someone else got to the private folder's name first: the program works in a
    // private folder nobody can take, makes a whole sheet there, and leaves what
    // stands at the name alone.
    void takenPrivateFolder()
    {
        QFETCH(QString, taken);
        QFETCH(bool, runtimeDir);
        const bool runtimeTakenToo = QByteArray(QTest::currentDataTag()).contains("taken too");
        env->unsetEnv("TEMP");
        const QString base = env->root() + "/tmp";
        QVERIFY(QDir().mkpath(base));
        env->setEnv("TMPDIR", QFile::encodeName(base));
        const QString runtime = env->root() + "/run";
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        if (runtimeDir)
            env->setEnv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        else
            env->unsetEnv("XDG_RUNTIME_DIR");
        if (runtimeTakenToo)
            WriteBytes(runtime + "/vennamor", "squatted");

        const QString usual = base + "/vennamor-" + QString::number(::getuid());
        if (taken == "another user's folder") {
            if (::geteuid() != 0)
                QSKIP("another user's folder needs root to make");
            QVERIFY(QDir().mkdir(usual));
            QCOMPARE(::chmod(QFile::encodeName(usual).constData(), 0700), 0);
            QVERIFY(GiveToNobody(usual));
        } else if (taken == "a folder open to all") {
            QVERIFY(QDir().mkdir(usual));
            QCOMPARE(::chmod(QFile::encodeName(usual).constData(), 0777), 0);
        } else if (taken == "a link to a folder") {
            QVERIFY(QDir().mkdir(env->root() + "/elsewhere"));
            QVERIFY(QFile::link(env->root() + "/elsewhere", usual));
        } else {
            WriteBytes(usual, "squatted");
        }
        const struct stat before = Lstat(usual);

        const QString folder = TempFolder();
        if (runtimeDir && !runtimeTakenToo) {
            QCOMPARE(folder, runtime + "/vennamor");
        } else {
            const QRegularExpression made("^" + QRegularExpression::escape(usual) + "-[^/]{6}$");
            QVERIFY2(made.match(folder).hasMatch(), qPrintable(folder));
        }
        const struct stat st = Lstat(folder);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(TempFolder(), folder);  // the same one for the whole process

        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
        QCOMPARE(QFileInfo(PreviewWindowOf()->wordFile()).path(), folder);
        PreviewWindowOf()->goBack();
        QCOMPARE(EntriesIn(folder), QStringList());

        const struct stat after = Lstat(usual);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        if (runtimeTakenToo)
            QCOMPARE(ReadBytes(runtime + "/vennamor"), QByteArray("squatted"));
    }

    // No private folder at all: one box that says so and what was tried; no office
    // is started, and the main window stays as it was. The system's temporary folder
    // is a full one (an unusable TMPDIR would give way to /tmp).
    void noPrivateFolder()
    {
        if (::geteuid() != 0)
            QSKIP("a full temporary folder needs root to mount");
        env->unsetEnv("TEMP");
        env->unsetEnv("XDG_RUNTIME_DIR");
        const QString full = env->root() + "/tmp";
        QVERIFY(QDir().mkpath(full));
        TmpfsMount mount;
        QVERIFY2(mount.mountFull(full), qPrintable(mount.error()));
        env->setEnv("TMPDIR", QFile::encodeName(full));

        QVERIFY_THROWS_EXCEPTION(NoPrivateFolderError, TempFolder());
        form->startSheet();
        QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.PushButton6_Click:108"}));
        const QString text = dialogs->shown[0].text;
        QVERIFY2(text.startsWith("There is no private folder for the temporary files."), qPrintable(text));
        QVERIFY2(text.contains(full + "/vennamor-") && text.contains("XDG_RUNTIME_DIR is not set"),
                 qPrintable(text));
        QCOMPARE(word->creations, 0);
        QVERIFY(form->isVisible());
        QVERIFY(!PreviewWindowOf());
        QVERIFY(!form->busy());
        QCOMPARE(form->mousePointer(), MousePointer::Default);
        QCOMPARE(EntriesIn(full), QStringList());
    }

    // The process's own folder goes with the process when nothing is left in it.
    void ownFolderGoesWithTheProcess()
    {
        const QString base = env->root() + "/tmp";
        QVERIFY(QDir().mkpath(base));
        const QString usual = base + "/vennamor-" + QString::number(::getuid());
        WriteBytes(usual, "squatted");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TEMP");
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", base);

        QProcess copy;
        copy.setProcessEnvironment(environment);
        copy.start(VENNAMOR_HOLD_RUN, {"fake", "close"});
        QVERIFY(copy.waitForFinished(120000));
        const QString said = QString::fromUtf8(copy.readAllStandardOutput());
        QCOMPARE(copy.exitCode(), 0);
        const QRegularExpressionMatch m =
            QRegularExpression("^folder: (" + QRegularExpression::escape(usual) + "-[^/\\n]{6})$",
                               QRegularExpression::MultilineOption)
                .match(said);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        QVERIFY2(!said.contains("box: "), qPrintable(said));
        QVERIFY2(said.contains("document: " + m.captured(1) + "/tavrik"), qPrintable(said));
        QVERIFY(!QFileInfo::exists(m.captured(1)));
        // (Qt itself may make a runtime folder of its own there without XDG_RUNTIME_DIR.)
        QCOMPARE(EntriesIn(base).filter(QRegularExpression("^vennamor-")),
                 QStringList({QFileInfo(usual).fileName()}));
        QCOMPARE(ReadBytes(usual), QByteArray("squatted"));
    }

    void tempNotAFolder_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("a regular file") << false;
        QTest::newRow("a link to a regular file") << true;
    }

    // TEMP naming a file: the run says so and the file stays as it was.
    void tempNotAFolder()
    {
        QFETCH(bool, throughLink);
        word->setup = nullptr;  // the double opens the real file, like an office
        const QString notes = env->root() + "/notes.txt";
        WriteBytes(notes, "the user's own notes");
        const QString temp = throughLink ? env->root() + "/temp-link" : notes;
        if (throughLink)
            QVERIFY(QFile::link(notes, temp));
        env->setEnv("TEMP", QFile::encodeName(temp));

        // One box, and no office is started for a run that has nowhere to put its files.
        form->startSheet();
        QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.PushButton6_Click:108"}));
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->shown[0].text.startsWith("TEMP names " + temp +
                                                   ", which is a regular file, not a folder"),
                 qPrintable(dialogs->shown[0].text));
        QCOMPARE(word->creations, 0);
        QVERIFY(!PreviewWindowOf() || !PreviewWindowOf()->isVisible());
        QVERIFY(S_ISREG(Lstat(notes).st_mode));
        QCOMPARE(ReadBytes(notes), QByteArray("the user's own notes"));
        if (throughLink)
            QVERIFY(S_ISLNK(Lstat(temp).st_mode));
    }

    void folderNamedByTemp_data()
    {
        QTest::addColumn<QString>("fault");   // what is at the folder TEMP names
        QTest::addColumn<bool>("relative");   // TEMP names it from the start folder
        QTest::addColumn<QString>("reason");  // in the first report
        const QString readOnly = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
        for (bool relative : {false, true}) {
            const char* how = relative ? "relative" : "absolute";
            QTest::addRow("%s: a folder", how) << "none" << relative << QString();
            QTest::addRow("%s: missing", how) << "missing" << relative << "No such file or directory";
            QTest::addRow("%s: a file", how) << "file" << relative << "which is a regular file, not a folder";
            QTest::addRow("%s: not writable", how) << "read-only" << relative << readOnly;
        }
    }

    // TEMP as the user gives it: a relative one is the folder of that name in the
    // working folder the program started in, even after the working folder changed.
    // A folder that cannot be used is named, with the system's reason, in the report
    // of the first step that meets it.
    void folderNamedByTemp()
    {
        QFETCH(QString, fault);
        QFETCH(bool, relative);
        QFETCH(QString, reason);
        word->setup = nullptr;  // the double opens the real file, like an office
        const QString folder = env->root() + "/chosen";
        if (fault == "file") {
            WriteBytes(folder, "the user's own notes");
        } else if (fault != "missing") {
            QVERIFY(QDir().mkdir(folder));
        }
        if (fault == "read-only") {
            if (::geteuid() == 0) {
                // Root writes whatever the permissions say; a read-only mount stops it.
                mount = std::make_unique<TmpfsMount>();
                QVERIFY2(mount->mount(folder, "1m") && mount->setReadOnly(true), qPrintable(mount->error()));
            } else {
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            }
        }
        const QString temp = relative ? QDir(startFolder).relativeFilePath(folder) : folder;
        QVERIFY(QDir::isRelativePath(temp) == relative);
        env->setEnv("TEMP", QFile::encodeName(temp));
        const QString named = relative ? startFolder + "/" + temp : folder;
        QVERIFY(QDir().mkdir(env->root() + "/elsewhere"));
        QVERIFY(QDir::setCurrent(env->root() + "/elsewhere"));

        form->startSheet();
        if (fault == "none") {
            QCOMPARE(dialogs->texts(), QStringList());
            QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
            QCOMPARE(QFileInfo(PreviewWindowOf()->wordFile()).path(), named);
            QCOMPARE(EntriesIn(folder), QStringList({QFileInfo(PreviewWindowOf()->wordFile()).fileName()}));
            PreviewWindowOf()->goBack();
            QCOMPARE(EntriesIn(env->root() + "/elsewhere"), QStringList());
            return;
        }
        // One box naming the folder and why; no office is started.
        QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.PushButton6_Click:108"}));
        QCOMPARE(dialogs->shown.size(), 1);
        const QString text = dialogs->shown[0].text.section('\r', 0, 0);
        QVERIFY2(text.contains(named) && text.contains(reason), qPrintable(text));
        QCOMPARE(word->creations, 0);
        QVERIFY(!PreviewWindowOf() || !PreviewWindowOf()->isVisible());
        QVERIFY(!form->busy());
        QCOMPARE(EntriesIn(env->root() + "/elsewhere"), QStringList());
        if (fault == "read-only" && ::geteuid() != 0)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void plantedFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("link");
        for (const char* name : {"template.dot", "temp.bmp"}) {
            QTest::addRow("%s: another user's file", name) << name << false;
            QTest::addRow("%s: a link to the user's own file", name) << name << true;
        }
    }

    // In a shared sticky TEMP, another user's file or link at the template copy's or
    // the page picture's name is never used or written through: the step that meets
    // it reports it, no sheet or page is made from it, and the link's target keeps
    // its bytes.
    void plantedFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, link);
        if (!link && ::geteuid() != 0)
            QSKIP("another user's file needs root to make");
        const QString shared = env->root() + "/shared";
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        env->setEnv("TEMP", QFile::encodeName(shared));

        // The user's own file that the link points at: a picture, so that a page
        // loaded through the link would show.
        const QString own = env->root() + "/holiday.bmp";
        const QByteArray ownBytes = SmallBitmap();
        WriteBytes(own, ownBytes);
        const QString planted = shared + "/" + name;
        const QByteArray plantedBytes = name == "temp.bmp" ? SmallBitmap() : Sheet().toUtf8();
        if (link)
            QVERIFY(QFile::link(own, planted));
        else
            WriteBytes(planted, plantedBytes);
        if (::geteuid() == 0)
            QVERIFY(GiveToNobody(planted));
        const QString why = link ? "it is a symbolic link" : "it belongs to another user (uid 65534)";

        form->startSheet();
        const QStringList lines = dialogs->reportedLines();
        if (name == "template.dot") {
            QCOMPARE(lines, QStringList({"Form1.PushButton6_Click:108"}));
            QCOMPARE(dialogs->shown[0].text.section("\r", 0, 0),
                     "The template copy " + planted + " is not used: " + why + ".");
            QCOMPARE(word->creations, 0);
            QVERIFY(!PreviewWindowOf());
            QVERIFY(form->isVisible());
            QVERIFY(!form->busy());
            QCOMPARE(form->mousePointer(), MousePointer::Default);
        } else {
            // One box: the picture that was not written is not looked for again.
            QCOMPARE(lines, QStringList({"Form1.SaveDocAsJPG:122"}));
            QCOMPARE(dialogs->shown[0].text.section("\r", 0, 0),
                     "The page picture " + planted + " is not replaced: " + why + ".");
            // The document was made from the program's own template and is handed
            // over; the page shown is a blank one rather than the planted picture.
            PreviewWindow* preview = PreviewWindowOf();
            QVERIFY(preview && preview->isVisible());
            QTRY_VERIFY(!preview->firstActivate());
            const QImage shown = preview->fullSizePage()->picture().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), QSize(680, 880));
            for (int y = 0; y < shown.height(); y += 40)
                for (int x = 0; x < shown.width(); x += 40)
                    QCOMPARE(shown.pixel(x, y), qRgb(255, 255, 255));
            preview->goBack();
        }
        QCOMPARE(EntriesIn(shared), QStringList({name}));
        QCOMPARE(bool(S_ISLNK(Lstat(planted).st_mode)), link);
        if (::geteuid() == 0)
            QCOMPARE(Lstat(planted).st_uid, kNobody);
        if (!link)
            QCOMPARE(ReadBytes(planted), plantedBytes);
        QVERIFY(S_ISREG(Lstat(own).st_mode));
        QCOMPARE(ReadBytes(own), ownBytes);
    }

    void openTempIsRefused_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("culprit");  // the folder the report names; empty: none
        QTest::addColumn<QString>("mode");
        QTest::newRow("open to all, no sticky bit") << "0777"
                                                    << "shared"
                                                    << "0777";
        QTest::newRow("a group of others may write") << "0770 others' group"
                                                     << "shared"
                                                     << "0770";
        QTest::newRow("below a folder open to all") << "below 0777"
                                                    << "open"
                                                    << "0777";
        QTest::newRow("a link to a folder open to all") << "link to 0777"
                                                        << "shared"
                                                        << "0777";
        QTest::newRow("another user's folder") << "nobody's"
                                               << "shared"
                                               << "0755";
        QTest::newRow("open to all with the sticky bit") << "1777"
                                                         << ""
                                                         << "";
        QTest::newRow("private, below a sticky folder") << "below 1777"
                                                        << ""
                                                        << "";
        QTest::newRow("the user's own group may write") << "0770 own group"
                                                        << ""
                                                        << "";
    }

    // A TEMP where others may replace the template copy between the run's check and
    // the office's open is refused at the run's first use of it, naming the folder,
    // its mode and owner: no file is made and no office started. A private or sticky
    // one makes a sheet as ever.
    void openTempIsRefused()
    {
        QFETCH(QString, layout);
        QFETCH(QString, culprit);
        QFETCH(QString, mode);
        const bool needsRoot = layout == "0770 others' group" || layout == "nobody's";
        if (needsRoot && ::geteuid() != 0)
            QSKIP("another user's folder or group needs root to make");
        if (layout == "0770 own group" && !HasOwnGroup())
            QSKIP("the user's primary group is not a group of the user's own");
        const QString root = env->root();
        QString temp = root + "/shared";
        QString made = temp;  // where the files would go
        if (layout == "below 0777" || layout == "below 1777") {
            const QString parent = root + (layout == "below 0777" ? "/open" : "/sticky");
            QVERIFY(QDir().mkdir(parent));
            Chmod(parent, layout == "below 0777" ? 0777 : 01777);
            temp = made = parent + "/temp";
            QVERIFY(QDir().mkdir(temp));
            Chmod(temp, layout == "below 0777" ? 0755 : 0700);
        } else {
            QVERIFY(QDir().mkdir(made));
            const mode_t modes[] = {0777, 0770, 0777, 0755, 01777, 0770};
            const QStringList layouts = {"0777", "0770 others' group", "link to 0777", "nobody's",
                                         "1777", "0770 own group"};
            Chmod(made, modes[layouts.indexOf(layout)]);
            if (layout == "0770 others' group")
                QCOMPARE(::chown(QFile::encodeName(made).constData(), uid_t(-1), gid_t(kNobody)), 0);
            if (layout == "nobody's")
                QVERIFY(GiveToNobody(made));
            if (layout == "link to 0777") {
                temp = root + "/temp-link";
                QVERIFY(QFile::link(made, temp));
            }
        }
        env->setEnv("TEMP", QFile::encodeName(temp));

        form->startSheet();
        if (culprit.isEmpty()) {
            QCOMPARE(dialogs->texts(), QStringList());
            QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
            PreviewWindowOf()->goBack();
            QCOMPARE(EntriesIn(made), QStringList());
            return;
        }
        QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.PushButton6_Click:108"}));
        const QString text = dialogs->shown[0].text.section('\r', 0, 0);
        const QString owner = UserName(layout == "nobody's" ? kNobody : ::getuid());
        QVERIFY2(text.startsWith("TEMP names " + temp + ", which others may change: the folder " + root +
                                 "/" + culprit + " (mode " + mode + ", owner " + owner + ")"),
                 qPrintable(text));
        QCOMPARE(word->creations, 0);
        QVERIFY(!PreviewWindowOf());
        QVERIFY(!form->busy());
        QCOMPARE(form->mousePointer(), MousePointer::Default);
        QCOMPARE(EntriesIn(made), QStringList());
    }

    void usersOwnFilesAtOurNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");  // the report that names it
        QTest::newRow("the template copy's name") << "template.dot"
                                                  << "Form1.PushButton6_Click:108";
        QTest::newRow("the page picture's name") << "temp.bmp"
                                                 << "Form1.SaveDocAsJPG:122";
        QTest::newRow("a document's name") << "tavrik33333333.doc"
                                           << "Form1.PushButton6_Click:106";
        QTest::newRow("an office lock file's name") << ".~lock.tavrik44444444.doc#"
                                                    << "Form1.PushButton6_Click:106";
    }

    // A file of the user's own at one of the run's names that no run of ours made is
    // neither removed nor used nor written over, and the run says so, naming it. The
    // clean-up says it once: a second press is silent about it.
    void usersOwnFilesAtOurNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, line);
        const QString path = env->tempFolder() + "/" + name;
        const QByteArray bytes = name == "temp.bmp" ? SmallBitmap() : QByteArray("the user's own file");
        WriteBytes(path, bytes);

        form->startSheet();
        QCOMPARE(dialogs->reportedLines(), QStringList({line}));
        QVERIFY2(dialogs->shown[0].text.section('\r', 0, 0).contains(path),
                 qPrintable(dialogs->shown[0].text));
        if (name == "template.dot") {
            QCOMPARE(word->creations, 0);
            QVERIFY(!PreviewWindowOf());
        } else {
            QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
            PreviewWindowOf()->goBack();
            if (name != "temp.bmp") {
                form->startSheet();
                QCOMPARE(dialogs->reportedLines(), QStringList({line}));
                PreviewWindowOf()->goBack();
            }
        }
        QCOMPARE(EntriesIn(env->tempFolder()), QStringList({name}));
        QCOMPARE(ReadBytes(path), bytes);
    }

    // The user's own file at the template copy's name stops the run, as it must (it
    // is neither used nor replaced), with one box at every press that names it and
    // says how to get the program going again.
    void usersOwnTemplateCopyOneBoxAPress()
    {
        const QString path = env->tempFolder() + "/template.dot";
        WriteBytes(path, "the user's own template");
        for (int press = 1; press <= 2; ++press) {
            dialogs->clear();
            form->startSheet();
            QCOMPARE(dialogs->reportedLines(), QStringList({"Form1.PushButton6_Click:108"}));
            QCOMPARE(dialogs->shown.size(), 1);
            const QString text = dialogs->shown[0].text.section('\r', 0, 0);
            for (const QString& part :
                 {path, QStringLiteral("Move it"), QStringLiteral("point TEMP at another folder")})
                QVERIFY2(text.contains(part), qPrintable(text));
            QCOMPARE(word->creations, 0);
            QVERIFY(!PreviewWindowOf());
            QVERIFY(form->isVisible());
            QVERIFY(!form->busy());
            QCOMPARE(form->mousePointer(), MousePointer::Default);
        }
        QCOMPARE(EntriesIn(env->tempFolder()), QStringList({"template.dot"}));
        QCOMPARE(ReadBytes(path), QByteArray("the user's own template"));
    }

    void deadCopiesFoldersGoAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("killed");
        for (const char* kind : {"vennamor-pdf", "vennamor-print", "fallback"}) {
            QTest::addRow("%s, its copy killed", kind) << kind << true;
            QTest::addRow("%s, its copy alive", kind) << kind << false;
        }
    }

    // The folders of a save, a print, and the per-process folder of a copy that had
    // no private folder, lie in the private folder (the fallback in the system's
    // folder) and are gone after the next start when their copy was killed; a live
    // copy's stay with what is in them.
    void deadCopiesFoldersGoAtStart()
    {
        QFETCH(QString, kind);
        QFETCH(bool, killed);
        const QString base = env->root() + "/tmp";
        QVERIFY(QDir().mkpath(base));
        env->setEnv("TMPDIR", QFile::encodeName(base));
        const QString usual = base + "/vennamor-" + QString::number(::getuid());
        if (kind == "fallback") {
            env->unsetEnv("TEMP");
            env->unsetEnv("XDG_RUNTIME_DIR");
            WriteBytes(usual, "squatted");
        }

        FolderCopy copy(kind);
        const QString folder = copy.folder();
        const QString parent = kind == "fallback" ? base : usual;
        const QRegularExpression named(
            "^" + QRegularExpression::escape(parent) + "/" +
            QRegularExpression::escape(kind == "fallback" ? QFileInfo(usual).fileName() : kind) +
            "-[A-Za-z0-9]{6}$");
        QVERIFY2(named.match(folder).hasMatch(), qPrintable(folder));
        QCOMPARE(EntriesIn(folder).size(), 1);
        if (killed)
            copy.kill();

        RemoveDeadRunFolders();  // as the next start does
        QCOMPARE(QFileInfo::exists(folder), !killed);
        if (!killed)
            QCOMPARE(EntriesIn(folder).size(), 1);
        if (kind == "fallback")
            QCOMPARE(ReadBytes(usual), QByteArray("squatted"));
    }

    // A run removes what earlier runs of this user left and nobody holds, and only
    // that: not a document that a live copy still shows, not the office's own
    // temporary files (they may be the user's own office's), not another user's file,
    // not a link, nothing of another name.
    void leftoversOfEarlierRuns()
    {
        const QString temp = env->tempFolder();
        const QString own = env->root() + "/own.doc";
        WriteBytes(own, "the user's own document");
        const QStringList gone = {"template.dot", "temp.bmp", "tavrik12345678.doc",
                                  ".~lock.tavrik12345678.doc#", ".~lock.tavrik87654321.doc#"};
        for (const QString& name : gone) {
            WriteBytes(temp + "/" + name, "left by a run that died");
            RecordMadeFile(temp + "/" + name);  // as that run did
        }
        QStringList kept = {"lu3917abc.tmp", "notes.txt", "tavrik23456789.doc", ".~lock.tavrik23456789.doc#"};
        for (const QString& name : kept) {
            WriteBytes(temp + "/" + name, "still in use");
            if (name.contains("tavrik"))
                RecordMadeFile(temp + "/" + name);  // a live copy's run made them
        }
        HeldDocument shown(temp + "/tavrik23456789.doc");  // shown by a preview
        QCOMPARE(shown.hold(), WhyNot());
        QVERIFY(QFile::link(own, temp + "/tavrik34567891.doc"));
        kept << "tavrik34567891.doc";
        if (::geteuid() == 0) {
            WriteBytes(temp + "/tavrik45678912.doc", "another user's");
            QVERIFY(GiveToNobody(temp + "/tavrik45678912.doc"));
            kept << "tavrik45678912.doc";
        }

        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        kept << QFileInfo(PreviewWindowOf()->wordFile()).fileName();
        kept.sort();
        QCOMPARE(EntriesIn(temp), kept);
        QCOMPARE(ReadBytes(temp + "/tavrik23456789.doc"), QByteArray("still in use"));
        QCOMPARE(ReadBytes(own), QByteArray("the user's own document"));
    }

    // A hold follows the file at the document's name: an office that saves by
    // putting a new file in place asks for a new hold; a deleted document is held no
    // longer; and a link or another user's file is never held, nor is the file held
    // before kept once one of them is at the name.
    void holdFollowsTheFile()
    {
        const QString doc = env->tempFolder() + "/tavrik11111111.doc";
        WriteBytes(doc, "first");
        HeldDocument held(doc);
        QCOMPARE(held.path(), doc);
        QVERIFY(!held.holdsAt());
        QVERIFY(CanLockExclusively(doc));
        QCOMPARE(held.hold(), WhyNot());
        QVERIFY(held.holdsAt());
        QVERIFY(!CanLockExclusively(doc));

        WriteBytes(doc + ".new", "second");
        QCOMPARE(::rename(QFile::encodeName(doc + ".new").constData(), QFile::encodeName(doc).constData()),
                 0);
        QVERIFY(!held.holdsAt());
        QVERIFY(CanLockExclusively(doc));
        QCOMPARE(held.hold(), WhyNot());
        QVERIFY(held.holdsAt());
        QVERIFY(!CanLockExclusively(doc));

        QVERIFY(QFile::remove(doc));
        QVERIFY(!held.holdsAt());

        const QString own = env->root() + "/own.doc";
        WriteBytes(own, "own");
        QVERIFY(QFile::link(own, doc));
        QCOMPARE(held.hold(), WhyNot("The document " + doc + " is not used: it is a symbolic link."));
        QVERIFY(!held.duplicate().isOpen());
        QVERIFY(!HasOpenDescriptorOf(doc));
        QVERIFY(CanLockExclusively(own));
        if (::geteuid() == 0) {
            QVERIFY(QFile::remove(doc));
            WriteBytes(doc, "another user's");
            QVERIFY(GiveToNobody(doc));
            QCOMPARE(held.hold(),
                     WhyNot("The document " + doc + " is not used: it belongs to another user (uid 65534)."));
        }
    }

    // A hold has one owner at a time: a move hands it on and leaves nothing behind,
    // a document moved over another lets the other go, and the last owner's end lets
    // go of the file.
    void holdHasOneOwner()
    {
        const QString first = env->tempFolder() + "/tavrik12121212.doc";
        const QString second = env->tempFolder() + "/tavrik21212121.doc";
        WriteBytes(first, "first");
        WriteBytes(second, "second");
        std::optional<HeldDocument> owner;
        {
            HeldDocument run(first);
            QCOMPARE(run.hold(), WhyNot());
            owner.emplace(std::move(run));
            QCOMPARE(run.path(), QString());
            QVERIFY(!run.holdsAt());
            QVERIFY(!run.duplicate().isOpen());
            QCOMPARE(run.hold(), WhyNot("No document was named to hold."));
        }
        QCOMPARE(owner->path(), first);
        QVERIFY(owner->holdsAt());
        QVERIFY(!CanLockExclusively(first));
        {
            const posix::UniqueFd fd = owner->duplicate();
            QVERIFY(fd.isOpen());
            char byte = 0;
            QCOMPARE(::pread(fd.get(), &byte, 1, 0), ssize_t(1));
            QCOMPARE(byte, 'f');
        }

        HeldDocument next(second);
        QCOMPARE(next.hold(), WhyNot());
        *owner = std::move(next);
        QVERIFY(CanLockExclusively(first));
        QVERIFY(!HasOpenDescriptorOf(first));
        QCOMPARE(owner->path(), second);
        QVERIFY(!CanLockExclusively(second));
        owner.reset();
        QVERIFY(CanLockExclusively(second));
        QVERIFY(!HasOpenDescriptorOf(second));
    }

    // The preview holds its document while it shows it, and lets it go at "< Back":
    // no descriptor of the deleted file stays open (it would keep its room taken and
    // its file system busy).
    void backLetsTheDocumentGo()
    {
        form->startSheet();
        const QString doc = PreviewWindowOf()->wordFile();
        QVERIFY(PreviewWindowOf()->document().holdsAt());
        QVERIFY(!CanLockExclusively(doc));
        PreviewWindowOf()->goBack();
        QVERIFY(!QFileInfo::exists(doc));
        QVERIFY(!PreviewWindowOf()->document().duplicate().isOpen());
        QVERIFY(!HasOpenDescriptorOf(doc));
    }

    // An older page picture is replaced as a directory entry: whoever has the old
    // file open still reads the old bytes.
    void olderPictureIsReplacedNotWrittenThrough()
    {
        const QString doc = env->tempFolder() + "/sheet.doc";
        WriteBytes(doc, Sheet().toUtf8());
        WriteBytes(SnapshotPath(), "an older picture");
        RecordMadeFile(SnapshotPath());  // an earlier run's
        QFile older(SnapshotPath());
        QVERIFY(older.open(QIODevice::ReadOnly));
        const ino_t olderInode = Lstat(SnapshotPath()).st_ino;

        SavePageBitmap(doc, QStringLiteral("Form1.SaveDocAsJPG"));
        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(older.readAll(), QByteArray("an older picture"));
        QVERIFY(Lstat(SnapshotPath()).st_ino != olderInode);
        QCOMPARE(QImage(SnapshotPath()).size(), QSize(680, 880));
        QCOMPARE(EntriesIn(env->tempFolder()), QStringList({"sheet.doc", "temp.bmp"}));
    }

private:
    QString startFolder;  // the working folder the test started in
    std::unique_ptr<TmpfsMount> mount;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<FakeWordFactory> word;
    std::unique_ptr<MainWindow> form;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestTempFiles)
#include "test_tempfiles.moc"
