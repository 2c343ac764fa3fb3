// The file helpers and the temporary folder, on a real file system.
#include "common/AppError.h"
#include "common/FileHelpers.h"
#include "common/TempFolder.h"
#include "support/Checks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    return bytes;  // 76,800 bytes, zeros and CR LF among them
}

mode_t ModeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A folder nobody may write into while this lives. A mode without write permission
// does not stop root, which CI runs as, so root gets a read-only bind mount of the
// folder over itself instead.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : mFolder(folder)
    {
        if (::geteuid() != 0) {
            if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner))
                mError = QStringLiteral("cannot change the mode of ") + folder;
            return;
        }
        if (!Mount({"--bind", folder, folder}))
            return;
        mMounted = true;
        Mount({"-o", "remount,ro,bind", folder});
    }
    ~ReadOnlyFolder()
    {
        if (mMounted)
            QProcess::execute(QStringLiteral("umount"), {mFolder});
        else if (::geteuid() != 0)
            QFile::setPermissions(mFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only.
    const QString& error() const { return mError; }

private:
    bool Mount(const QStringList& args)
    {
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(QStringLiteral("mount"), args);
        if (mount.waitForFinished(60000) && mount.exitStatus() == QProcess::NormalExit &&
            mount.exitCode() == 0)
            return true;
        mError = QStringLiteral("mount %1: %2").arg(args.join(' '), QString::fromLocal8Bit(mount.readAll()));
        return false;
    }

    QString mFolder;
    QString mError;
    bool mMounted = false;
};
}  // namespace

class TestFileHelpers : public QObject {
    Q_OBJECT

private slots:
    void fileExists_data();
    void fileExists();
    void createNewFileTakesOnlyAFreeName_data();
    void createNewFileTakesOnlyAFreeName();
    void saveLeavesAnExistingEntryUntouched_data();
    void saveLeavesAnExistingEntryUntouched();
    void saveWritesANewFileByteForByte_data();
    void saveWritesANewFileByteForByte();
    void saveLetsWaitingEventsRunFirst();
    void saveIntoAMissingFolderThrowsAndCreatesNothing();
    void saveNeverWritesThroughALink();
    void saveRemovesAHalfWrittenFile();
    void malformedNameTouchesNoOtherFile();
    void deleteIgnoresEveryFailure();
    void tempFolderFromTemp();
    void tempFolderWithoutTempIsPrivate_data();
    void tempFolderWithoutTempIsPrivate();
    void tempFolderTakesNoFolderThatIsNotPrivate_data();
    void tempFolderTakesNoFolderThatIsNotPrivate();
    void tempThroughALinkOnlyTheUserMayPointElsewhere_data();
    void tempThroughALinkOnlyTheUserMayPointElsewhere();
    void testEnvironmentRestoresWhatItChanged();

private:
    TestEnvironment* mEnv = nullptr;
    QString path(const QString& name) const { return mEnv->root() + "/" + name; }

private slots:
    void init() { mEnv = new TestEnvironment; }
    void cleanup()
    {
        delete mEnv;
        mEnv = nullptr;
    }
};

void TestFileHelpers::fileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << "data.bin" << true;
    QTest::newRow("empty file") << "empty" << true;
    QTest::newRow("folder") << "temp" << true;
    QTest::newRow("missing file") << "nothing.dot" << false;
    QTest::newRow("missing folder") << "no/such/template.dot" << false;
    QTest::newRow("through a file") << "data.bin/x" << false;
    QTest::newRow("empty path") << "" << false;
    QTest::newRow("dangling link") << "dangling" << false;
}

void TestFileHelpers::fileExists()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    WriteBytes(path("data.bin"), "abc");
    WriteBytes(path("empty"), "");
    QVERIFY(QFile::link(path("gone"), path("dangling")));
    QCOMPARE(FileExists(name.isEmpty() ? QString("") : path(name)), exists);
}

void TestFileHelpers::createNewFileTakesOnlyAFreeName_data()
{
    // What is at the name before; whether the name is taken then; the error a failure
    // names (empty: none).
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << "" << true << "";
    QTest::newRow("a file") << "file" << false << "";
    QTest::newRow("a link to nothing") << "dangling link" << false << "";
    QTest::newRow("a folder") << "folder" << false << "";
    QTest::newRow("no folder for it") << "no folder" << false << "No such file or directory";
}

void TestFileHelpers::createNewFileTakesOnlyAFreeName()
{
    QFETCH(QString, there);
    QFETCH(bool, created);
    QFETCH(QString, error);
    QString target = path("temp/tavrik12345678.doc");
    if (there == "file")
        WriteBytes(target, "someone's document");
    else if (there == "dangling link")
        QVERIFY(QFile::link(path("victim"), target));
    else if (there == "folder")
        QVERIFY(QDir().mkpath(target));
    else if (there == "no folder")
        target = path("missing/tavrik12345678.doc");
    const QFileInfo before(target);

    bool result = false;
    try {
        result = CreateNewFile(target);
        QVERIFY2(error.isEmpty(), "no error");
    } catch (const AppError& e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.description()));
        QCOMPARE(e.description(), QStringLiteral("Cannot create %1: %2").arg(target, error));
    }
    QCOMPARE(result, created);
    if (created) {
        QCOMPARE(QFileInfo(target).size(), 0);
        QCOMPARE(ModeOf(target) & 0777 & ~0600, 0u);  // the user's alone
    }
    // What was there is left as it was: a link is not followed, a file not emptied.
    QVERIFY(!QFileInfo::exists(path("victim")));
    if (there == "file")
        QCOMPARE(ReadBytes(target), QByteArray("someone's document"));
    if (there == "dangling link")
        QVERIFY(QFileInfo(target).isSymLink());
    QCOMPARE(QFileInfo(target).isDir(), before.isDir());
}

void TestFileHelpers::saveLeavesAnExistingEntryUntouched_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::newRow("stale file") << QByteArray("stale template of another run");
    QTest::newRow("empty file") << QByteArray();
}

void TestFileHelpers::saveLeavesAnExistingEntryUntouched()
{
    QFETCH(QByteArray, old);
    const QString target = path("template.dot");
    WriteBytes(target, old);
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(past, QFileDevice::FileModificationTime));
    }
    SaveBytesIfMissing(AllByteValues(), target);
    QCOMPARE(ReadBytes(target), old);
    QCOMPARE(QFileInfo(target).lastModified().toUTC(), past);

    // A folder at the path counts as there, too: nothing is written into or over it.
    QVERIFY(QDir(mEnv->root()).mkdir("folder.dot"));
    SaveBytesIfMissing("x", path("folder.dot"));
    QVERIFY(QFileInfo(path("folder.dot")).isDir());
    QVERIFY(QDir(path("folder.dot")).isEmpty());
}

void TestFileHelpers::saveWritesANewFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every byte value") << AllByteValues();
    QTest::newRow("nothing") << QByteArray();
}

void TestFileHelpers::saveWritesANewFileByteForByte()
{
    QFETCH(QByteArray, bytes);
    const QString target = path("temp/template.dot");
    SaveBytesIfMissing(bytes, target);
    QCOMPARE(QFileInfo(target).size(), bytes.size());
    QCOMPARE(ReadBytes(target), bytes);
    QCOMPARE(ModeOf(target) & 0777 & ~0644, 0u);  // never more than rw-r--r--
}

void TestFileHelpers::saveLetsWaitingEventsRunFirst()
{
    const QString target = path("template.dot");
    bool ranBeforeWrite = false;
    bool ran = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            ran = true;
            ranBeforeWrite = !QFile::exists(target);
        },
        Qt::QueuedConnection);
    SaveBytesIfMissing("bytes", target);
    QVERIFY(ran);
    QVERIFY(ranBeforeWrite);
}

void TestFileHelpers::saveIntoAMissingFolderThrowsAndCreatesNothing()
{
    const QString target = path("missing/template.dot");
    try {
        SaveBytesIfMissing("bytes", target);
        QFAIL("no error for a missing folder");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(target), qPrintable(e.description()));
        QVERIFY2(e.description().contains("No such file or directory"), qPrintable(e.description()));
    }
    QVERIFY(!QFileInfo::exists(path("missing")));
    QCOMPARE(QDir(mEnv->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"cache", "config", "temp"}));
}

void TestFileHelpers::saveNeverWritesThroughALink()
{
    // A link planted where the copy goes, pointing at a file that is not there yet.
    const QString victim = path("victim");
    const QString target = path("temp/template.dot");
    QVERIFY(QFile::link(victim, target));
    QVERIFY_THROWS_EXCEPTION(AppError, SaveBytesIfMissing("planted", target));
    QVERIFY(!QFileInfo::exists(victim));
    QVERIFY(QFileInfo(target).isSymLink());  // the link is the user's to look at, not ours to delete
}

void TestFileHelpers::saveRemovesAHalfWrittenFile()
{
    // A file-size limit makes the write stop part of the way, as a full disk would.
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const QString target = path("temp/template.dot");
    QString description;
    try {
        SaveBytesIfMissing(AllByteValues(), target);
    } catch (const AppError& e) {
        description = e.description();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(description.contains("File too large"), qPrintable(description));
    QVERIFY(!FileExists(target));
}

// A NUL inside a name would cut it short on its way to the system, so that the
// helpers would act on the file named by the part before it.
void TestFileHelpers::malformedNameTouchesNoOtherFile()
{
    const QString kept = path("temp/tavrik12345678.doc");
    WriteBytes(kept, "doc");
    const QString malformed = kept + QChar(0) + ".old";
    QVERIFY(!FileExists(malformed));
    DeleteFileQuietly(malformed);
    QCOMPARE(ReadBytes(kept), QByteArray("doc"));

    const QString fresh = path("temp/template.dot");
    QVERIFY_THROWS_EXCEPTION(AppError, SaveBytesIfMissing("bytes", fresh + QChar(0) + "x"));
    QVERIFY(!QFileInfo::exists(fresh));
}

void TestFileHelpers::deleteIgnoresEveryFailure()
{
    const QString file = path("temp/tavrik12345678.doc");
    WriteBytes(file, "doc");
    DeleteFileQuietly(file);
    QVERIFY(!FileExists(file));
    DeleteFileQuietly(file);  // twice
    DeleteFileQuietly(path("no/such/file"));
    DeleteFileQuietly(QString());

    DeleteFileQuietly(path("temp"));  // a folder stays
    QVERIFY(QFileInfo(path("temp")).isDir());

    // A link goes, what it points at stays.
    WriteBytes(path("kept"), "kept");
    QVERIFY(QFile::link(path("kept"), path("temp.bmp")));
    DeleteFileQuietly(path("temp.bmp"));
    QVERIFY(!QFileInfo(path("temp.bmp")).isSymLink());
    QCOMPARE(ReadBytes(path("kept")), QByteArray("kept"));

    // Names the system refuses: below a file, and longer than a name may be.
    DeleteFileQuietly(path("kept/f"));
    DeleteFileQuietly(path(QString(300, QLatin1Char('n'))));
    QCOMPARE(ReadBytes(path("kept")), QByteArray("kept"));

    // A file in a folder that may not be written stays, and nothing is thrown.
    QVERIFY(QDir(mEnv->root()).mkdir("locked"));
    WriteBytes(path("locked/f"), "f");
    {
        const ReadOnlyFolder locked(path("locked"));
        QVERIFY2(locked.error().isEmpty(), qPrintable(locked.error()));
        DeleteFileQuietly(path("locked/f"));
        QVERIFY(FileExists(path("locked/f")));
    }
    DeleteFileQuietly(path("locked/f"));  // and goes once the folder may be written again
    QVERIFY(!FileExists(path("locked/f")));
}

void TestFileHelpers::tempFolderFromTemp()
{
    // TEMP is used exactly as set; the file name is joined with one slash, also to a
    // value that ends in one (TEMP=/ names "/temp.bmp", not "//temp.bmp").
    mEnv->setEnv("TEMP", QFile::encodeName(mEnv->tempFolder()));
    QCOMPARE(TempFolder(), mEnv->tempFolder());
    QCOMPARE(TempFilePath("template.dot"), mEnv->tempFolder() + "/template.dot");
    mEnv->setEnv("TEMP", "/no/such/place/");
    QCOMPARE(TempFolder(), QString("/no/such/place/"));
    QCOMPARE(TempFilePath("temp.bmp"), QString("/no/such/place/temp.bmp"));
    mEnv->setEnv("TEMP", "/");
    QCOMPARE(TempFilePath("temp.bmp"), QString("/temp.bmp"));
}

void TestFileHelpers::tempFolderWithoutTempIsPrivate_data()
{
    QTest::addColumn<bool>("unset");
    QTest::newRow("TEMP unset") << true;
    QTest::newRow("TEMP empty") << false;
}

void TestFileHelpers::tempFolderWithoutTempIsPrivate()
{
    QFETCH(bool, unset);
    if (unset)
        mEnv->unsetEnv("TEMP");
    else
        mEnv->setEnv("TEMP", "");
    mEnv->setEnv("TMPDIR", QFile::encodeName(mEnv->root()));
    const QString expected = mEnv->root() + "/vennamor-" + QString::number(::getuid());

    QCOMPARE(TempFolder(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(ModeOf(expected), mode_t(0700));
    QCOMPARE(TempFolder(), expected);  // found again the next time
    QCOMPARE(TempFilePath("template.dot"), expected + "/template.dot");
}

void TestFileHelpers::tempFolderTakesNoFolderThatIsNotPrivate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder") << "link";
    QTest::newRow("open to others") << "open";
    QTest::newRow("a file") << "file";
}

void TestFileHelpers::tempFolderTakesNoFolderThatIsNotPrivate()
{
    QFETCH(QString, kind);
    mEnv->unsetEnv("TEMP");
    mEnv->setEnv("TMPDIR", QFile::encodeName(mEnv->root()));
    const QString folder = mEnv->root() + "/vennamor-" + QString::number(::getuid());
    if (kind == "link") {
        QVERIFY(QDir(mEnv->root()).mkdir("elsewhere"));
        QVERIFY(::chmod(QFile::encodeName(path("elsewhere")).constData(), 0700) == 0);
        QVERIFY(QFile::link(path("elsewhere"), folder));
    } else if (kind == "open") {
        QVERIFY(QDir(mEnv->root()).mkdir(QFileInfo(folder).fileName()));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else {
        WriteBytes(folder, "");
    }
    // Not used, and not quietly changed: a private folder elsewhere is taken instead.
    const QString used = TempFolder();
    QVERIFY2(used != folder && !used.isEmpty(), qPrintable(used));
    QVERIFY(QFileInfo(used).isDir() && !QFileInfo(used).isSymLink());
    QCOMPARE(ModeOf(used), mode_t(0700));
    QCOMPARE(TempFilePath("template.dot"), used + "/template.dot");
    if (kind == "open")
        QCOMPARE(ModeOf(folder), mode_t(0777));
}

void TestFileHelpers::tempThroughALinkOnlyTheUserMayPointElsewhere_data()
{
    QTest::addColumn<bool>("nobodys");  // the link is the user nobody's
    QTest::newRow("my link in a sticky folder") << false;
    QTest::newRow("nobody's link in a sticky folder") << true;
}

// A link on the way to TEMP in a sticky folder: another user who owns it may point
// it at a folder of theirs between the run's check and the office's open.
void TestFileHelpers::tempThroughALinkOnlyTheUserMayPointElsewhere()
{
    QFETCH(bool, nobodys);
    if (nobodys && ::geteuid() != 0)
        QSKIP("handing a link to the user nobody needs root");
    const QString root = QDir(mEnv->root()).canonicalPath();
    QVERIFY(QDir(root).mkdir("mine") && QDir(root).mkdir("sticky"));
    QCOMPARE(::chmod(QFile::encodeName(root + "/mine").constData(), 0700), 0);
    QCOMPARE(::chmod(QFile::encodeName(root + "/sticky").constData(), 01777), 0);
    const QString link = root + "/sticky/ln";
    QVERIFY(QFile::link(root + "/mine", link));
    if (nobodys)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    mEnv->setEnv("TEMP", QFile::encodeName(link));
    if (!nobodys) {
        QCOMPARE(TempFolder(), link);
        return;
    }
    QCOMPARE(ErrorOf([] { TempFolder(); }),
             "TEMP names " + link + ", which others may change: the link " + link +
                 " belongs to nobody, who may point it elsewhere. Set TEMP to a folder of your own, or to "
                 "one with the sticky bit such as /tmp.");
}

// Every other test relies on this: what one test's environment changed is back after it.
void TestFileHelpers::testEnvironmentRestoresWhatItChanged()
{
    const QByteArray temp = qgetenv("TEMP");
    const QString config = mEnv->configFolder();
    {
        TestEnvironment inner;
        QVERIFY(inner.tempFolder() != QFile::decodeName(temp));
        QCOMPARE(qgetenv("TEMP"), QFile::encodeName(inner.tempFolder()));
        QCOMPARE(qgetenv("XDG_CONFIG_HOME"), QFile::encodeName(inner.configFolder()));
        QVERIFY(QFileInfo(inner.tempFolder()).isDir());
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Karvento");
        QCOMPARE(QFileInfo(settings.fileName()).path(), inner.configFolder());
        inner.unsetEnv("TEMP");
        inner.setEnv("VENNAMOR_TEST_ONLY", "1");
        QVERIFY(!qEnvironmentVariableIsSet("TEMP"));
    }
    QCOMPARE(qgetenv("TEMP"), temp);
    QVERIFY(!qEnvironmentVariableIsSet("VENNAMOR_TEST_ONLY"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Karvento");
    QCOMPARE(QFileInfo(settings.fileName()).path(), config);
}

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestFileHelpers)
#include "test_filehelpers.moc"
