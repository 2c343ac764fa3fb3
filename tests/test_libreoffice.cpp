// The LibreOffice backend against the real office: starting and ending offices,
// profiles, the document calls, and offices that die or never answer.
#include "common/AppError.h"
#include "common/ProgramEnd.h"
#include "labels/OfficeModule.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/OfficeProcesses.h"
#include "support/PlainSearch.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace vennamor {

namespace {

QString Fixture(const QString& name)
{
    return SourceDir() + QStringLiteral("/tests/fixtures/word/") + name;
}

using Office = OfficeProcessInfo;

// What a call into an office that was killed fails with: found gone before the call
// or during it.
bool SaysTheOfficeIsGone(const QString& error)
{
    // A death noticed before the call gives the first wording, one noticed during it the second.
    // Only the beginnings are compared, as the second goes on with text that depends on the call.
    // The first fits an office ended by SIGKILL, not one that exited or died of another signal.
    return error.startsWith(QStringLiteral("The office is no longer running (killed by signal 9)")) ||
           error.startsWith(QStringLiteral("The office has gone away during "));
}

// The environment of a process, one "NAME=value" each.
QList<QByteArray> EnvironmentOf(pid_t pid)
{
    // The kernel parts the entries with NUL bytes, and the one after the last entry gives an empty
    // piece, which is taken out below. A file that cannot be opened gives an empty list too, so a
    // caller that checks for a missing variable must first make sure that something was read.
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> entries = file.readAll().split('\0');
    entries.removeAll(QByteArray());
    return entries;
}

// The offices under `root` that are not in `before`.
QList<Office> NewOffices(const QString& root, const QList<Office>& before)
{
    QList<Office> found;
    for (const Office& o : OfficesUnder(root)) {
        bool old = false;
        // Compared by pid and not by profile: an office started after another has ended may run
        // with the same profile and is still a new one.
        for (const Office& b : before)
            old = old || b.pid == o.pid;
        if (!old)
            found.append(o);
    }
    return found;
}

// The office's socket, from the pipe name on its command line.
QString SocketOf(pid_t pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray prefix = "--accept=pipe,name=";
    // The arguments are parted by NUL bytes. From "--accept=pipe,name=abc;more" the part up to the
    // first semicolon, "abc", becomes /tmp/OSL_PIPE_1000_abc for uid 1000. The uid is that of this
    // process, so the result holds for offices run by the same user.
    for (const QByteArray& arg : cmdline.readAll().split('\0')) {
        if (arg.startsWith(prefix)) {
            const QByteArray name = arg.mid(prefix.size()).split(';').first();
            return QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(QString::fromUtf8(name));
        }
    }
    return QString();
}

// Whatever lies at the socket paths of the offices this process starts.
QStringList OurSockets()
{
    QStringList found;
    // For uid 1000 and pid 4321 the pattern is "OSL_PIPE_1000_vennamor-4321-*". The final dash
    // keeps out pid 43210. QDir::System is needed because Qt leaves sockets out of a listing
    // without it.
    const QString prefix = QStringLiteral("OSL_PIPE_%1_vennamor-%2-").arg(::getuid()).arg(::getpid());
    for (const QString& name :
         QDir(QStringLiteral("/tmp"))
             .entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::Hidden))
        found << QStringLiteral("/tmp/") + name;
    return found;
}

// A socket at `path` whose server is gone at once, as a killed office leaves it.
bool MakeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The structure starts zeroed and the copy below leaves its last byte alone, so the path ends
    // in a NUL at any length.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
    // bind() makes the file at the path and fails when something is there already. Closing the
    // descriptor does not remove that file, so a socket remains that nobody listens on.
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

QStringList Without(QStringList all, const QStringList& these)
{
    for (const QString& t : these)
        all.removeAll(t);
    return all;
}

// The value of `name` in `environment`; null when it is not there.
QByteArray ValueOf(const QList<QByteArray>& environment, const QByteArray& name)
{
    for (const QByteArray& e : environment) {
        // The '=' belongs to the comparison, or a search for TMP would also find the entry of
        // TMPDIR.
        if (e.startsWith(name + '='))
            return e.mid(name.size() + 1);
    }
    return QByteArray();
}

// The profile folder an office runs with, from its -env:UserInstallation URL.
QString ProfileFolderOf(const Office& office)
{
    return QUrl(office.profile.mid(office.profile.indexOf(QLatin1Char('=')) + 1)).toLocalFile();
}

// The umask of a process as /proc shows it ("0077").
QByteArray UmaskOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line reads "Umask:", a tab and the octal digits. Cutting 6 characters and trimming
        // leaves the digits alone. They stay text, so callers compare them with "0077" and not
        // with a number.
        if (line.startsWith("Umask:"))
            return line.mid(6).trimmed();
    }
    return QByteArray();
}

// The permission bits of `path` itself (a link is not followed); -1 when missing.
int ModeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and keeps the permission bits with set-id and sticky, so a
    // folder's st_mode of 040700 gives 0700. No mode can be negative, which leaves -1 free for a
    // missing path.
    return int(st.st_mode & 07777);
}

QStringList EntriesIn(const QString& folder)
{
    // Hidden names and sockets are included, and "." and ".." are not, so an empty list means that
    // nothing at all is in the folder. A folder that does not exist gives an empty list as well.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Sets one environment variable for the scope, then puts back what was there.
class EnvVarFor {
public:
    EnvVarFor(const char* name, const QByteArray& value)
        : mName(name), mWasSet(qEnvironmentVariableIsSet(name)), mOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvVarFor()
    {
        // A variable that was not set is removed again instead of being left empty, since programs
        // may treat the two differently. Several of these objects in one scope are undone in
        // reverse order.
        if (mWasSet)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }
    // A copy would put the old value back a second time, possibly after someone else had changed
    // the variable.
    EnvVarFor(const EnvVarFor&) = delete;
    EnvVarFor& operator=(const EnvVarFor&) = delete;

private:
    const char* mName;
    bool mWasSet;
    QByteArray mOld;
};

QByteArray Utf16(const QString& s)
{
    // The bytes are in the machine's own order, two for each UTF-16 unit, without a mark in front
    // or a zero at the end. An emoji that takes two units gives four bytes.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

QString Catdoc(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("catdoc"), {QStringLiteral("-d"), QStringLiteral("utf-8"), path});
    // A failure comes back as text instead of an error. The callers look for expected words in the
    // result, so their check fails, and where they print the text it shows the reason.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("catdoc failed: ") + QString::fromUtf8(p.readAllStandardError());
    // Runs of blanks and line ends become single blanks, so the three paragraphs of a table cell
    // can be looked for as one line.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QString RealOffice()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return onPath.isEmpty() ? QStringLiteral("/usr/lib/libreoffice/program/soffice") : onPath;
}

struct stat StatOf(const QString& path)
{
    // Zeroed first, so a missing path gives a mode that is no socket. The owner would then read as
    // 0, which is root, so callers check S_ISSOCK before they trust st_uid.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

using Passes = QList<QPair<QString, QString>>;

}  // namespace

}  // namespace vennamor
// The macro has to stand outside any namespace, which is why the namespace is closed above and
// opened again below. It makes Passes, a list of search and replacement pairs, usable as a QtTest
// data column.
Q_DECLARE_METATYPE(vennamor::Passes)
namespace vennamor {

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of that name. Most tests share the office in mApp, and those that
// kill or misdirect an office start their own. Several count offices or expect no open document,
// so a test must close what it opens and end the offices it starts.
class TestLibreOffice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests work on a copy, so attempts to save over the input, and lock files beside it,
        // stay out of the source tree.
        mInput = mEnv.tempFolder() + QStringLiteral("/placeholders.fodt");
        QVERIFY(QFile::copy(Fixture(QStringLiteral("placeholders.fodt")), mInput));
        // The first creation in this process bootstraps the UNO runtime: it does so
        // without changing the process's environment.
        const QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        mApp = CreateWordApplication();
        QVERIFY(mApp);
        QCOMPARE(QProcessEnvironment::systemEnvironment().toStringList(), environment);
    }

    void cleanupTestCase()
    {
        // There is no office here when initTestCase failed before making one. The check that
        // follows counts every office under this test's root, so it also notices one that an
        // earlier test left running.
        if (mApp) {
            mApp->quit();
            mApp.reset();
        }
        QVERIFY(OfficeCountBecomes(mEnv.root(), 0));
    }

    void creationAndQuitLeaveNoOfficeBehind()
    {
        // The counts here are absolute: 1 for the shared office, 2 with the second, 1 again, 2
        // with the third, and 1 at the end. An office left over from a test placed before this one
        // would fail the first check.
        const QList<Office> before = OfficesUnder(mEnv.root());
        QCOMPARE(before.size(), 1);  // the shared one

        auto second = CreateWordApplication();
        const QList<Office> during = OfficesUnder(mEnv.root());
        QCOMPARE(during.size(), 2);
        // Two at once never share a profile.
        QVERIFY(during[0].profile != during[1].profile);
        second->quit();
        QVERIFY(OfficeCountBecomes(mEnv.root(), 1));

        // Dropped without quit: the office still ends.
        auto third = CreateWordApplication();
        QCOMPARE(OfficesUnder(mEnv.root()).size(), 2);
        third.reset();
        QVERIFY(OfficeCountBecomes(mEnv.root(), 1));
    }

    void officesRunWithAnEnvironmentOfTheirOwn_data()
    {
        QTest::addColumn<QByteArray>("ureBootstrap");
        // A null value, as opposed to an empty one, tells the test not to touch the variable.
        QTest::newRow("no URE_BOOTSTRAP") << QByteArray();
        // Set by the user for another UNO program, maybe of another installation.
        QTest::newRow("the user's URE_BOOTSTRAP")
            << QByteArray("vnd.sun.star.pathname:/opt/another-office/program/fundamentalrc");
    }

    void officesRunWithAnEnvironmentOfTheirOwn()
    {
        QFETCH(QByteArray, ureBootstrap);
        // Held by pointer because only one row sets the variable, while the old value must still
        // come back when the test returns, early or not.
        std::unique_ptr<EnvVarFor> ure;
        if (!ureBootstrap.isNull())
            ure = std::make_unique<EnvVarFor>("URE_BOOTSTRAP", ureBootstrap);
        // The user's temporary folder, by every name an office might read.
        const QByteArray userTemp = QFile::encodeName(mEnv.tempFolder());
        EnvVarFor tmpdir("TMPDIR", userTemp);
        EnvVarFor tmp("TMP", userTemp);
        // Listed before the office starts and compared after it has quit, so anything the office
        // leaves there shows as a difference.
        const QStringList inUserTemp = EntriesIn(mEnv.tempFolder());

        const QList<Office> before = OfficesUnder(mEnv.root());
        const QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        auto app = CreateWordApplication();
        QCOMPARE(QProcessEnvironment::systemEnvironment().toStringList(), environment);

        const QList<Office> now = OfficesUnder(mEnv.root());
        QCOMPARE(now.size(), before.size() + 1);
        // The loop covers the shared office too. That one was started before the variables above
        // were set, so the rules are checked with and without a user's own values.
        for (const Office& office : now) {
            const QList<QByteArray> officeEnvironment = EnvironmentOf(office.pid);
            // PATH serves as proof that the environment was read. Without it an unreadable process
            // would look like one without URE_BOOTSTRAP, and the next check would pass for no
            // reason.
            QVERIFY2(!ValueOf(officeEnvironment, "PATH").isNull(),
                     "the office's environment could not be read");
            QVERIFY2(ValueOf(officeEnvironment, "URE_BOOTSTRAP").isNull(),
                     qPrintable(QStringLiteral("office %1 has URE_BOOTSTRAP").arg(office.pid)));
            const QString privateTemp = ProfileFolderOf(office) + QStringLiteral("/tmp");
            for (const char* name : {"TMPDIR", "TMP", "TEMP"})
                QCOMPARE(QFile::decodeName(ValueOf(officeEnvironment, name)), privateTemp);
            QCOMPARE(ModeOf(privateTemp), 0700);
            QCOMPARE(UmaskOf(office.pid), QByteArray("0077"));
        }

        // The office works in its own folder, and nothing of it lands in the user's.
        auto doc = app->Documents.Open(mInput, true);
        QVERIFY(doc);
        // Drawing the page gives the office work to do before its temporary folder is looked at.
        doc->Range().CopyAsPicture();
        doc->Close(0);
        const QList<Office> ours = NewOffices(mEnv.root(), before);
        QCOMPARE(ours.size(), 1);
        const QStringList inPrivateTemp = EntriesIn(ProfileFolderOf(ours[0]) + QStringLiteral("/tmp"));
        // Something must be found in the private folder. The check of the user's folder at the end
        // would otherwise also pass for an office that made no temporary files at all.
        QVERIFY2(!inPrivateTemp.filter(QRegularExpression(QStringLiteral("^lu.*\\.tmp$"))).isEmpty(),
                 qPrintable(inPrivateTemp.join(QLatin1Char(' '))));
        app->quit();
        QCOMPARE(EntriesIn(mEnv.tempFolder()), inUserTemp);
    }

    void anOfficesTemporaryFolderStartsEmpty()
    {
        const QList<Office> before = OfficesUnder(mEnv.root());
        auto app = CreateWordApplication();
        const QList<Office> first = NewOffices(mEnv.root(), before);
        QCOMPARE(first.size(), 1);
        const QString temp = ProfileFolderOf(first[0]) + QStringLiteral("/tmp");
        // Ends the office, so that its profile is free and the leftovers below are put in while
        // nobody uses it.
        app.reset();
        // What an office killed earlier would leave behind.
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/lu1234abcd.tmp")));
        // A file beside the folder made above, since emptying has to cope with both kinds.
        QFile leftover(temp + QStringLiteral("/lu5678.tmp"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        app = CreateWordApplication();  // takes the same profile, now free again
        const QList<Office> second = NewOffices(mEnv.root(), before);
        QCOMPARE(second.size(), 1);
        // Without this check the test could pass on a different profile, whose temporary folder
        // never held the leftovers.
        QCOMPARE(second[0].profile, first[0].profile);
        // Only the two planted names are looked for. The running office may already have put files
        // of its own there, so the folder need not be empty.
        const QStringList entries = EntriesIn(temp);
        QVERIFY2(!entries.contains(QStringLiteral("lu1234abcd.tmp")) &&
                     !entries.contains(QStringLiteral("lu5678.tmp")),
                 qPrintable(entries.join(QLatin1Char(' '))));
        app->quit();
    }

    void readOnlyOpen()
    {
        const QString folder = mEnv.tempFolder();
        auto doc = mApp->Documents.Open(mInput, true);
        QVERIFY(doc);
        // No edit lock is taken, and the office refuses to write over the file.
        QVERIFY(QDir(folder).entryList({QStringLiteral(".~lock*")}, QDir::Hidden | QDir::Files).isEmpty());
        const QString error = ErrorOf([&] { doc->SaveAs(mInput); });
        QVERIFY2(!error.isEmpty(), "a read-only document was saved over its own file");
        doc->Close();

        // Opened for editing, a copy takes the lock, and the office writes over it.
        const QString copy = folder + QStringLiteral("/editable.fodt");
        QVERIFY(QFile::copy(mInput, copy));
        auto editable = mApp->Documents.Open(copy);
        QVERIFY(editable);
        // Looked at while the document is still open. The lock for "editable.fodt" is the name
        // between ".~lock." and "#".
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".~lock*")}, QDir::Hidden | QDir::Files),
                 QStringList({QStringLiteral(".~lock.editable.fodt#")}));
        editable->SaveAs(copy);
        editable->Close(0);
        QFile saved(copy);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The name still ends in .fodt, but the content changed: SaveAs writes the Word format
        // whatever the extension says.
        QCOMPARE(saved.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1"));  // now a Word 97 file
    }

    // With vennamor.office.debug on, every office call leaves one line: its name, its
    // document, how long it took and how it ended; by default, none.
    void officeCallsCanBeWatched()
    {
        // With empty rules the default settings apply, so this run shows that opening and closing
        // log nothing unless asked to.
        const QStringList none =
            officeLinesOf(QString(), [&] { mApp->Documents.Open(mInput, true)->Close(0); });
        QVERIFY2(none.isEmpty(), qPrintable(none.join(QLatin1Char('\n'))));

        const QStringList lines = officeLinesOf(QStringLiteral("vennamor.office.debug=true"), [&] {
            auto doc = mApp->Documents.Open(mInput, true);
            // A QVERIFY that fails inside the lambda leaves only the lambda. The test goes on
            // after it, and the missing close line then fails the count below as well.
            QVERIFY(!ErrorOf([&] { doc->SaveAs(mInput); }).isEmpty());
            doc->Close(0);
        });
        QCOMPARE(lines.size(), 3);
        const QRegularExpressionMatch open =
            QRegularExpression(QStringLiteral("^open doc (\\d+): ok, \\d+ ms$")).match(lines[0]);
        QVERIFY2(open.hasMatch(), qPrintable(lines[0]));
        // The number depends on how many documents were opened before, so it is taken from the
        // first line and required in the other two. This shows that all three lines speak of the
        // same document.
        const QString doc = open.captured(1);
        const QString saveAs =
            QStringLiteral("^saveAs doc %1: failed: The document %2 was opened read-only and "
                           "is not saved over its own file, \\d+ ms$")
                .arg(doc, QRegularExpression::escape(mInput));
        QVERIFY2(QRegularExpression(saveAs).match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QVERIFY2(QRegularExpression(QStringLiteral("^close doc %1: ok, \\d+ ms$").arg(doc))
                     .match(lines[2])
                     .hasMatch(),
                 qPrintable(lines[2]));
    }

    void replaceAllIsLiteralAndIgnoresCase_data()
    {
        QTest::addColumn<Passes>("passes");
        // Builds a row with a single pass. The search text is read as UTF-8.
        const auto one = [](const char* search, const QString& replacement) {
            return Passes{{QString::fromUtf8(search), replacement}};
        };
        QTest::newRow("case ignored") << one("company NAME", QStringLiteral("Karvento"));
        // Also meets "addresses" in the last paragraph, which becomes "Mailing Elmes go to the
        // COMPANY NAME.": a match need not be a whole word.
        QTest::newRow("inside words") << one("address", QStringLiteral("Elm"));
        // This row and the next ones use text that has a special meaning in Word's replacements or
        // in regular expressions. Each must come out character for character.
        QTest::newRow("^p") << one("Company Name", QStringLiteral("a^pb"));
        QTest::newRow("$1") << one("Company Name", QStringLiteral("$1 $0"));
        QTest::newRow("&") << one("Company Name", QStringLiteral("Smith & Co &"));
        QTest::newRow("backslash n") << one("Company Name", QStringLiteral("a\\nb"));
        QTest::newRow("backslashes") << one("Company Name", QStringLiteral("a\\\\b\\"));
        // The first pass writes "a.*b" and the second looks for the two characters ".*", which
        // gives "aXb". Read as a pattern, ".*" would swallow the whole paragraph.
        QTest::newRow("dot star, also searched")
            << Passes{{QStringLiteral("Company Name"), QStringLiteral("a.*b")},
                      {QStringLiteral(".*"), QStringLiteral("X")}};
        QTest::newRow("cyrillic and emoji")
            << one("Company Name", QStringLiteral("Жук и Ёжик 😀🏷"));
        QString longText;
        // Each round adds a digit and either an 'x' or, in every seventh round, a blank: "0
        // 1x2x3x4x5x6x7 8x" and so on. Two characters a round reach 1000 after 500 rounds. The
        // changing digits make a lost or repeated piece visible.
        for (int i = 0; longText.size() < 1000; ++i)
            longText += QString::number(i % 10) + QLatin1Char(i % 7 ? 'x' : ' ');
        longText.truncate(1000);
        QTest::newRow("1000 characters") << Passes{{QStringLiteral("Address"), longText}};
        // A later pass also works on what an earlier one wrote: "Company Name" becomes "Address
        // Makers" and then "123 Elm Street Makers". In another order the result would differ.
        QTest::newRow("three passes in order")
            << Passes{{QStringLiteral("Company Name"), QStringLiteral("Address Makers")},
                      {QStringLiteral("Address"), QStringLiteral("123 Elm Street")},
                      {QStringLiteral("City State Zip Code"), QStringLiteral("Marrowby, NH 04719")}};
        // The text goes but its paragraph stays, so the cell still has three paragraphs and the
        // last one is empty.
        QTest::newRow("empty replacement") << one("City State Zip Code", QString());
    }

    void replaceAllIsLiteralAndIgnoresCase()
    {
        QFETCH(Passes, passes);
        auto doc = mApp->Documents.Open(mInput, true);
        QVERIFY(doc);
        for (const auto& pass : passes) {
            // The passes run one after another on the same open document, each setting up the
            // shared Find before it executes it.
            PlainSearch(mApp->Selection.Find, pass.first, pass.second);
            mApp->Selection.Find.Execute(2);
        }
        const QString out = mEnv.tempFolder() + QStringLiteral("/replaced.doc");
        doc->SaveAs(out);
        mApp->DisplayAlerts = false;
        doc->Close();

        // What the fixture says, with each pass applied as plain text, any case.
        QStringList cell = {QStringLiteral("Company Name"), QStringLiteral("Address"),
                            QStringLiteral("City State Zip Code")};
        QString last = QStringLiteral("Mailing addresses go to the COMPANY NAME.");
        for (const auto& pass : passes) {
            for (QString& p : cell)
                p.replace(pass.first, pass.second, Qt::CaseInsensitive);
            last.replace(pass.first, pass.second, Qt::CaseInsensitive);
        }
        // A Word 97 text stream: paragraphs end in CR, cells and rows in 0x07.
        const QString cellText = cell.join(QLatin1Char('\r')) + QLatin1Char('\x07');
        // The table has one row of two equal cells. Each cell text ends in its own 0x07, the third
        // 0x07 ends the row, and the last paragraph follows with its CR.
        const QString body = cellText + cellText + QLatin1Char('\x07') + last + QLatin1Char('\r');

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw bytes of the file are searched, with no Word reader in between. The whole text
        // must therefore lie there in one piece as UTF-16, including the marks between paragraphs
        // and cells.
        QVERIFY2(file.readAll().contains(Utf16(body)),
                 qPrintable(QStringLiteral("expected text not in the document: ") + body));
    }

    void savedDocumentIsWord97ThatOthersRead()
    {
        // The names hold characters that mean something in a URL. An unencoded '#' would cut the
        // path off, and an unencoded "%41" would turn into "A", so the document would be read from
        // or written to another place.
        const QString folder = mEnv.tempFolder() + QStringLiteral("/with blanks #1 100% Папка");
        QVERIFY(QDir().mkpath(folder));
        const QString input = folder + QStringLiteral("/in put #%.fodt");
        QVERIFY(QFile::copy(mInput, input));

        auto doc = mApp->Documents.Open(input, true);
        QVERIFY(doc);
        PlainSearch(mApp->Selection.Find, QStringLiteral("Company Name"), QStringLiteral("Karvento"));
        mApp->Selection.Find.Execute(2);
        const QString first = folder + QStringLiteral("/tavrik 1#%41.doc");  // %41 stays literal
        doc->SaveAs(first);
        doc->Close();

        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1"));  // OLE compound file
        // catdoc gets the plain path, so this also shows that the file was written under exactly
        // the name asked for.
        QVERIFY(Catdoc(first).contains(QStringLiteral("Karvento Address City State Zip Code")));

        // The office takes its own output back, and saving replaces an existing file.
        auto again = mApp->Documents.Open(first);
        QVERIFY(again);
        PlainSearch(mApp->Selection.Find, QStringLiteral("Address"), QStringLiteral("123 Elm Street"));
        mApp->Selection.Find.Execute(2);
        again->SaveAs(first);
        // Closed through the application and not through `again`, which shows that the document
        // opened last is the active one.
        mApp->ActiveDocument()->Close(0);
        const QString text = Catdoc(first);
        QVERIFY2(text.contains(QStringLiteral("Karvento 123 Elm Street City State Zip Code")),
                 qPrintable(text));
        // The fixture says "Mailing addresses go to the COMPANY NAME." The first round replaced
        // the name and was saved, and the second replaced "address" inside "addresses", which
        // leaves its "es" behind. Both changes in one sentence show that the first survived being
        // reopened.
        QVERIFY2(text.contains(QStringLiteral("Mailing 123 Elm Streetes go to the Karvento.")),
                 qPrintable(text));
    }

    void copyAsPictureGivesTheWholeLetterPage()
    {
        auto doc = mApp->Documents.Open(mInput, true);
        QVERIFY(doc);
        doc->Range().CopyAsPicture();
        const QImage image = doc->CopiedPicture();
        mApp->ActiveDocument()->Close(0);

        // A letter page of 8.5 by 11 inches at 80 pixels an inch: 8.5 * 80 = 680 and 11 * 80 =
        // 880.
        QCOMPARE(image.size(), QSize(680, 880));
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        QVERIFY2(dark > 200, "the page picture shows no text");
    }

    void closingWithNoDocumentFails()
    {
        // Relies on the tests before this one having closed their documents in the shared office.
        // One that stopped between Open and Close would make this fail too.
        const QString error = ErrorOf([&] { mApp->ActiveDocument()->Close(0); });
        QVERIFY2(error.contains(QStringLiteral("no document is open")), qPrintable(error));
    }

    void aKilledOfficeFailsTheNextCallAtOnce()
    {
        const QList<Office> before = OfficesUnder(mEnv.root());
        const QStringList socketsBefore = OurSockets();
        // An office of its own, since the tests that follow still need the shared one.
        auto app = CreateWordApplication();
        auto doc = app->Documents.Open(mInput, true);
        QVERIFY(doc);
        QCOMPARE(OfficesUnder(mEnv.root()).size(), before.size() + 1);
        QCOMPARE(Without(OurSockets(), socketsBefore).size(), 1);
        const QList<Office> started = NewOffices(mEnv.root(), before);
        QCOMPARE(started.size(), 1);
        // Worked out while the office lives, because its profile is read from the list of running
        // offices. After the kill there is nothing left to read it from.
        const QString singleInstance = SingleInstancePipeOf(ProfileFolderOf(started[0]));
        QVERIFY2(S_ISSOCK(StatOf(singleInstance).st_mode), qPrintable(singleInstance));
        QVERIFY(KillNewOffice(mEnv.root(), before) > 0);

        // The call fails instead of waiting for an answer, and so do later ones, as
        // errors that only follow from that one (not reported again).
        const QString error = ErrorOf([&] { doc->SaveAs(mEnv.tempFolder() + QStringLiteral("/dead.doc")); });
        QVERIFY2(SaysTheOfficeIsGone(error), qPrintable(error));
        bool followedOn = false;
        // There are three outcomes: a FollowOnError is what is wanted, any other AppError fails
        // the test as a second report, and no error at all leaves followedOn false and fails the
        // check after the block.
        try {
            app->Documents.Open(mInput);
        } catch (const FollowOnError&) {
            followedOn = true;
        } catch (const AppError& e) {
            QFAIL(qPrintable(QStringLiteral("reported anew: ") + e.description()));
        }
        QVERIFY(followedOn);
        app.reset();
        QVERIFY(OfficeCountBecomes(mEnv.root(), before.size()));
        // The dead office's sockets are gone too.
        QCOMPARE(OurSockets(), socketsBefore);
        QCOMPARE(ModeOf(singleInstance), -1);
    }

    // The pool's question before it hands a spare out: a running office answers
    // and goes on serving; a stopped one (SIGSTOP) does not answer within the
    // second, and is killed then, not left for a call to wait out its deadline;
    // one that ended does not answer either.
    void anOfficeThatDoesNotAnswerIsKilled_data()
    {
        QTest::addColumn<int>("signal");  // sent to the office first; 0: none
        QTest::newRow("running") << 0;
        // A stopped process keeps its sockets open, so the connection does not break and only the
        // time limit shows that nothing will come back.
        QTest::newRow("stopped") << int(SIGSTOP);
        QTest::newRow("killed") << int(SIGKILL);
    }

    void anOfficeThatDoesNotAnswerIsKilled()
    {
        QFETCH(int, signal);
        const QList<Office> before = OfficesUnder(mEnv.root());
        // The backend is made directly, because the questions below, answers(), running() and
        // holding(), are put to it.
        std::unique_ptr<WordBackend> office = CreateWordBackend();
        const pid_t pid = NewOffice(mEnv.root(), before);
        QVERIFY(pid > 0);
        if (signal == SIGKILL)
            QVERIFY(KillNewOffice(mEnv.root(), before) > 0);
        else if (signal)
            QCOMPARE(::kill(pid, signal), 0);
        const bool answered = office->answers(std::chrono::seconds(1));
        QCOMPARE(answered, signal == 0);
        // For the stopped office this is the real check: it was still there when asked, and must
        // count as ended once the question has gone unanswered.
        QCOMPARE(office->running(), answered);
        if (answered) {
            QCOMPARE(office->holding().documents, 0);
        } else {
            // Gone before the backend is: nothing of it waits to be killed later.
            QVERIFY(OfficeCountBecomes(mEnv.root(), before.size()));
        }
        // In the running row this is what ends the office. In the other two the count was right
        // already and must stay so.
        office.reset();
        QVERIFY(OfficeCountBecomes(mEnv.root(), before.size()));
    }

    // Before an office starts, its single-instance pipe's path holds nothing, or a
    // socket that a killed office of ours left; a file of ours is refused before the
    // office can meet it, and a profile whose pipe is another user's is passed over
    // for the next: it is not ours to remove.
    void theSingleInstancePipeIsOursAlone_data()
    {
        QTest::addColumn<QString>("before");   // what is at the pipe's path beforehand
        QTest::addColumn<QString>("refusal");  // empty: the office starts
        QTest::addColumn<bool>("passedOver");  // the office starts with the next profile
        // The first column is empty, a word, or an octal mode. A mode stands for a socket of the
        // user nobody with these permissions, and the test knows it by its leading 0.
        QTest::newRow("nothing") << QString() << QString() << false;
        QTest::newRow("left by a killed office of ours") << QStringLiteral("stale") << QString() << false;
        QTest::newRow("a file of ours")
            << QStringLiteral("file") << QStringLiteral(" is not a socket but a regular file of the user ")
            << false;
        // An office meeting one that it may use would hand it its command line and work.
        QTest::newRow("another user's, open to us") << QStringLiteral("0777") << QString() << true;
        // One that it may not use: the office would wait for it.
        QTest::newRow("another user's, closed to us") << QStringLiteral("0700") << QString() << true;
    }

    void theSingleInstancePipeIsOursAlone()
    {
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        QFETCH(bool, passedOver);
        const bool nobodys = before.startsWith(QLatin1Char('0'));
        if (nobodys && ::geteuid() != 0)
            QSKIP("playing another user needs root");
        TestEnvironment env;
        // A start that is not refused still ends well within this.
        env.setEnv("VENNAMOR_OFFICE_TIMEOUT", "30");
        // The profile is made before any office starts, because the pipe's path follows from the
        // profile's folder. Only so can something be put there beforehand.
        const QString profile = MakeProfileIn(env.root(), 1);
        QVERIFY(!profile.isEmpty());
        const QString pipe = SingleInstancePipeOf(profile);
        QCOMPARE(ModeOf(pipe), -1);
        QProcess squatter;
        if (before == QLatin1String("stale")) {
            QVERIFY(MakeSocket(pipe));
        } else if (before == QLatin1String("file")) {
            QFile file(pipe);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
        } else if (nobodys) {
            squatter.start(QStringLiteral(VENNAMOR_FAKE_OFFICE),
                           {QStringLiteral("listen-as-nobody"), pipe, before});
            // Waiting for "ready" makes sure that the other user's socket exists before the office
            // starts. Otherwise the office might get there first and the row would test nothing.
            QVERIFY(squatter.waitForReadyRead(30000));
            QCOMPARE(squatter.readLine().trimmed(), QByteArray("ready"));
        }

        std::unique_ptr<WordApplication> app;
        // From here to the unlink everything is only recorded, and the checks come afterwards. A
        // failing check returns at once and would leave the office, the helper process or the file
        // in /tmp behind.
        const QString error = ErrorOf([&] { app = CreateWordApplication(); });
        const QList<Office> offices = OfficesUnder(env.root());
        // Taken while the office still runs, whereas `left` below is taken after it has quit.
        // Together they tell a pipe that was made and removed from one that was never there.
        const struct stat during = StatOf(pipe);
        if (app)
            app->quit();
        squatter.kill();
        squatter.waitForFinished(30000);
        const bool left = ModeOf(pipe) != -1;
        ::unlink(QFile::encodeName(pipe).constData());

        if (passedOver) {
            QVERIFY2(app, qPrintable(error));
            // One office runs, and its profile is the second: the first was given up although its
            // folder was free.
            QCOMPARE(offices.size(), 1);
            QVERIFY2(
                QFileInfo(ProfileFolderOf(offices[0])).fileName().startsWith(QLatin1String("profile-2-")),
                qPrintable(offices[0].profile));
            // What was there stays: it is not ours to remove.
            QVERIFY(S_ISSOCK(during.st_mode));
            // The owner is still nobody, so the socket was not replaced by one of ours under the
            // same name.
            QCOMPARE(during.st_uid, uid_t(65534));
            QVERIFY(left);
        } else if (refusal.isEmpty()) {
            QVERIFY2(app, qPrintable(error));
            QCOMPARE(offices.size(), 1);
            QCOMPARE(ProfileFolderOf(offices[0]), profile);
            // The office made its pipe just where it was looked for, as ours alone.
            QVERIFY(S_ISSOCK(during.st_mode));
            QCOMPARE(during.st_uid, ::getuid());
            // No bit for the group or for others may be set: 0700 & 077 is 0, while 0755 & 077
            // would be 055.
            QCOMPARE(int(during.st_mode & 077), 0);
            QVERIFY2(!left, "the office's single-instance pipe outlived it");
        } else {
            QVERIFY2(error.startsWith(QStringLiteral("The office's single-instance pipe ") + pipe) &&
                         error.contains(refusal),
                     qPrintable(error));
            QVERIFY(offices.isEmpty());
            QVERIFY2(left, "what was there is not ours to remove");
        }
    }

    // Another user who reads the profile off the office's command line and puts a
    // socket at its single-instance pipe's name right away finds the name taken.
    void theSingleInstanceNameIsHeldForTheStartingOffice()
    {
        if (::geteuid() != 0)
            QSKIP("playing another user needs root");
        TestEnvironment env;
        // The program starts the helper in place of the office. The helper tries to take the
        // pipe's name as another user and then runs the office named in VENNAMOR_REAL_OFFICE.
        env.setEnv("VENNAMOR_SOFFICE", VENNAMOR_FAKE_OFFICE);
        env.setEnv("VENNAMOR_FAKE_OFFICE", "squat-single-then-office");
        env.setEnv("VENNAMOR_REAL_OFFICE", QFile::encodeName(RealOffice()));
        env.setEnv("VENNAMOR_OFFICE_TIMEOUT", "30");
        const QString pipe = SingleInstancePipeOf(MakeProfileIn(env.root(), 1));

        std::unique_ptr<WordApplication> app;
        const QString error = ErrorOf([&] { app = CreateWordApplication(); });
        const struct stat during = StatOf(pipe);
        if (app)
            app->quit();
        const bool left = ModeOf(pipe) != -1;
        ::unlink(QFile::encodeName(pipe).constData());

        QVERIFY2(app, qPrintable(error));
        QVERIFY(S_ISSOCK(during.st_mode));
        // This tells who won the name: a socket made by the user nobody would show uid 65534 here.
        QCOMPARE(during.st_uid, ::getuid());
        QVERIFY(!left);
    }

    // Something not ours at the office's connection before the office makes it costs
    // a start under a fresh name, a few times.
    void aTakenConnectionNameIsLeftForAFreshOne_data()
    {
        QTest::addColumn<QByteArray>("kind");  // how the stand-in takes the name
        QTest::addColumn<int>("takes");        // how many starts in a row find it taken
        QTest::addColumn<bool>("starts");
        QTest::newRow("a file of ours, once") << QByteArray("file-then-office") << 1 << true;
        QTest::newRow("another user's socket, once") << QByteArray("squat-then-office") << 1 << true;
        // Three taken names still end in a start on the fourth, while the next row takes four and
        // gets none. The two rows together fix the number of tries at four.
        QTest::newRow("another user's socket, three times") << QByteArray("squat-then-office") << 3 << true;
        QTest::newRow("a file of ours, every time") << QByteArray("file-then-office") << 4 << false;
    }

    void aTakenConnectionNameIsLeftForAFreshOne()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, takes);
        QFETCH(bool, starts);
        if (kind.startsWith("squat") && ::geteuid() != 0)
            QSKIP("playing another user needs root");
        TestEnvironment env;
        // The file holds how many more times the name is to be taken. It lives outside the helper
        // because each start runs a new process, which could not remember the number itself.
        const QString counter = env.root() + QStringLiteral("/takes");
        QFile file(counter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(takes));
        file.close();
        env.setEnv("VENNAMOR_SOFFICE", VENNAMOR_FAKE_OFFICE);
        env.setEnv("VENNAMOR_FAKE_OFFICE", kind);
        env.setEnv("VENNAMOR_FAKE_SQUATS", QFile::encodeName(counter));
        env.setEnv("VENNAMOR_REAL_OFFICE", QFile::encodeName(RealOffice()));
        const QStringList socketsBefore = OurSockets();

        std::unique_ptr<WordApplication> app;
        const QString error = ErrorOf([&] { app = CreateWordApplication(); });
        const QList<Office> offices = OfficesUnder(env.root());
        // Null unless exactly one office runs. StatOf then finds nothing and returns a zeroed
        // result, which fails the socket check.
        const QString live = offices.size() == 1 ? SocketOf(offices[0].pid) : QString();
        const struct stat liveSocket = StatOf(live);
        // What is new at our paths, less the running office's own socket, is what stood in the
        // way. Sockets that were there before, such as the shared office's, do not count.
        QStringList taken = Without(OurSockets(), socketsBefore);
        taken.removeAll(live);
        if (app)
            app->quit();
        // Removed before the checks, since a failing one would return and leave these in /tmp.
        for (const QString& path : taken)
            ::unlink(QFile::encodeName(path).constData());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray takesLeft = file.readAll().trimmed();

        QCOMPARE(taken.size(), takes);
        // Zero means that each planned taking happened. With the number of paths found it shows
        // one new name for each try, and no name tried twice.
        QCOMPARE(takesLeft, QByteArray("0"));
        if (starts) {
            QVERIFY2(app, qPrintable(error));
            QCOMPARE(offices.size(), 1);
            // The office listens under the last name, on a socket of ours alone.
            QVERIFY(S_ISSOCK(liveSocket.st_mode));
            QCOMPARE(liveSocket.st_uid, ::getuid());
            QCOMPARE(int(liveSocket.st_mode & 077), 0);
        } else {
            QVERIFY2(QRegularExpression(QStringLiteral("^The office's connection /tmp/OSL_PIPE_\\S+ is not a "
                                                       "socket but a regular file of "))
                         .match(error)
                         .hasMatch(),
                     qPrintable(error));
            QVERIFY(offices.isEmpty());
        }
    }

    void aPagePictureLeavesNothingInTheSystemsTemporaryFolder()
    {
        // The folder Qt and the C library take for temporary files, watched while the
        // page is made: whatever is made there would be left by a kill.
        const QString systemTemp = mEnv.root() + QStringLiteral("/system-temp");
        QVERIFY(QDir().mkpath(systemTemp));
        // The office in mApp is already running and keeps the environment it was started with, so
        // this changes only where the test's own process puts temporary files.
        EnvVarFor tmpdir("TMPDIR", QFile::encodeName(systemTemp));
        // Non-blocking, so that the reading loop below ends when no events are left instead of
        // waiting for the next one.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // Watching catches a file that is removed again at once, which a listing of the folder
        // afterwards would miss. IN_MOVED_TO adds files made elsewhere and renamed into it.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(systemTemp).constData(),
                                    IN_CREATE | IN_MOVED_TO) >= 0);

        auto doc = mApp->Documents.Open(mInput, true);
        QVERIFY(doc);
        doc->Range().CopyAsPicture();
        const QImage image = doc->CopiedPicture();
        mApp->ActiveDocument()->Close(0);

        QStringList made;
        // The records are read in place through a cast, so the buffer needs the alignment of their
        // type.
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                made << QString::fromLocal8Bit(event->name);
                // One read may return several records, each a fixed header followed by `len` bytes
                // of padded name. With a header of 16 bytes and a name field of 16 the next record
                // starts 32 bytes on.
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        // An empty list of files means something only if a picture was really made.
        QVERIFY(!image.isNull());
        QVERIFY2(made.isEmpty(), qPrintable(made.join(QLatin1Char(' '))));
    }

    void creationFailuresSayWhich_data()
    {
        QTest::addColumn<QString>("office");
        QTest::addColumn<QByteArray>("fake");  // what the stand-in office puts at its socket path
        QTest::addColumn<QString>("mentions");
        // Things at the socket path, not ours to remove: one for each start, first and fresh.
        QTest::addColumn<int>("leftBehind");
        const QString fake = QStringLiteral(VENNAMOR_FAKE_OFFICE);
        const QString socket =
            QStringLiteral("/tmp/OSL_PIPE_%1_vennamor-%2-").arg(::getuid()).arg(::getpid());
        QTest::newRow("missing") << QStringLiteral("/nonexistent") << QByteArray() << "/nonexistent" << 0;
        QTest::newRow("exits at once")
            << QStringLiteral("/bin/false") << QByteArray() << "exited before answering (exit status 1)" << 0;
        QTest::newRow("never listens") << Fixture(QStringLiteral("silent-office.sh")) << QByteArray()
                                       << "did not answer within 2 seconds" << 0;
        QTest::newRow("accepts, never answers")
            << fake << QByteArray("mute") << "did not answer within 2 seconds" << 0;
        QTest::newRow("socket of another user")
            << fake << QByteArray("squat")
            << QStringLiteral("The office's connection %1").arg(socket) +
                   QStringLiteral(
                       ".* belongs to the user nobody \\(uid 65534\\), not to the user root \\(uid 0\\)")
            << 4;
        QTest::newRow("socket open to others")
            << fake << QByteArray("open")
            << QStringLiteral(
                   "The office's connection %1.* of the user root \\(uid 0\\) is open to other users "
                   "\\(mode 0777\\)")
                   .arg(socket)
            << 0;
        QTest::newRow("a file in its place")
            << fake << QByteArray("file")
            << QStringLiteral(
                   "The office's connection %1.* is not a socket but a regular file of the user root "
                   "\\(uid 0\\)")
                   .arg(socket)
            << 4;
    }

    void creationFailuresSayWhich()
    {
        QFETCH(QString, office);
        QFETCH(QByteArray, fake);
        QFETCH(QString, mentions);
        QFETCH(int, leftBehind);
        if (!fake.isEmpty() && ::geteuid() != 0)
            QSKIP("the socket rows name root and play the user nobody: they run as root");
        const QStringList socketsBefore = OurSockets();
        TestEnvironment env;
        env.setEnv("VENNAMOR_SOFFICE", office.toUtf8());
        // Keeps the silent rows short, and is the number that their message quotes.
        env.setEnv("VENNAMOR_OFFICE_TIMEOUT", "2");
        env.setEnv("VENNAMOR_FAKE_OFFICE", fake);
        const QString error = ErrorOf([] { CreateWordApplication(); });
        // The shared office's socket carries the same uid and pid, so it is subtracted before
        // anything is counted or removed.
        const QStringList left = Without(OurSockets(), socketsBefore);
        for (const QString& path : left)
            ::unlink(QFile::encodeName(path).constData());
        // Without a helper, or with "mute", the expected text is compared as it stands. The other
        // kinds need the regular expression of their row.
        if (fake.isEmpty() || fake == "mute")
            QVERIFY2(error.contains(mentions), qPrintable(error));
        else
            QVERIFY2(QRegularExpression(mentions).match(error).hasMatch(), qPrintable(error));
        QCOMPARE(left.size(), leftBehind);
    }

    void socketsOfEndedProgramsAreRemoved()
    {
        // The pid of a program that has ended.
        QProcess ended;
        ended.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(ended.waitForStarted(30000));
        const qint64 deadPid = ended.processId();
        ended.kill();
        // Waiting also collects the ended child. Until then its pid would still exist as a zombie,
        // and the program would look alive.
        QVERIFY(ended.waitForFinished(30000));

        const QString prefix = QStringLiteral("/tmp/OSL_PIPE_%1_vennamor-").arg(::getuid());
        // The three names differ in one point each: a socket of a dead pid, a socket of a living
        // one, and a plain file of the dead pid. Only the first may go, so neither the pid nor the
        // file type alone decides.
        const QString ofEnded = prefix + QStringLiteral("%1-leftover").arg(deadPid);
        const QString ofLiving = prefix + QStringLiteral("%1-living").arg(::getpid());
        const QString notASocket = prefix + QStringLiteral("%1-file").arg(deadPid);
        QVERIFY(MakeSocket(ofEnded));
        QVERIFY(MakeSocket(ofLiving));
        QFile file(notASocket);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // Starting an office is what clears the old sockets away. The results are noted before the
        // cleanup below, which would otherwise hide them.
        auto app = CreateWordApplication();
        const bool endedGone = ModeOf(ofEnded) == -1;
        const bool livingKept = ModeOf(ofLiving) != -1;
        const bool fileKept = QFileInfo::exists(notASocket);
        ::unlink(QFile::encodeName(ofEnded).constData());
        ::unlink(QFile::encodeName(ofLiving).constData());
        ::unlink(QFile::encodeName(notASocket).constData());
        app->quit();
        QVERIFY(endedGone);
        QVERIFY(livingKept);
        QVERIFY(fileKept);
    }

    void theProfileRootIsOursAlone_data()
    {
        QTest::addColumn<QString>("before");   // what is at the profile root beforehand
        QTest::addColumn<QString>("refusal");  // empty: accepted, and 0700 afterwards
        QTest::newRow("made at umask 000") << QString() << QString();
        QTest::newRow("an older version's 0755") << QStringLiteral("0755") << QString();
        QTest::newRow("open to others")
            << QStringLiteral("0777") << QStringLiteral("other users may change it (mode 0777)");
        QTest::newRow("writable by the group")
            << QStringLiteral("0770") << QStringLiteral("other users may change it (mode 0770)");
        QTest::newRow("of another user")
            << QStringLiteral("nobody") << QStringLiteral("it belongs to the user nobody (uid 65534)");
        QTest::newRow("a link to a folder of ours")
            << QStringLiteral("link") << QStringLiteral("it is a symbolic link, not a folder");
        // A file of the user's own there is moved aside instead (test_profile_office).
        QTest::newRow("a file of another user")
            << QStringLiteral("nobody's file") << QStringLiteral("it is a regular file, not a folder");
    }

    void theProfileRootIsOursAlone()
    {
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        if (before.startsWith(QLatin1String("nobody")) && ::geteuid() != 0)
            QSKIP("handing a folder or a file to another user needs root");
        TestEnvironment env;
        // An office that ends at once: the profile is taken before it is started.
        env.setEnv("VENNAMOR_SOFFICE", "/bin/false");
        const QString cache = env.root() + QStringLiteral("/cache");
        const QString company = cache + QStringLiteral("/Karvento");
        const QString root = company + QStringLiteral("/Vennamor");
        // Nothing has made the folder yet, so what the test puts there, or leaves out, is what the
        // program meets.
        QCOMPARE(ModeOf(company), -1);
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(company));
            const QByteArray native = QFile::encodeName(root);
            if (before == QLatin1String("link")) {
                QVERIFY(QDir().mkpath(env.root() + QStringLiteral("/elsewhere")));
                QVERIFY(QFile::link(env.root() + QStringLiteral("/elsewhere"), root));
            } else if (before == QLatin1String("nobody's file")) {
                QFile file(root);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.close();
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
            } else {
                QVERIFY(QDir().mkpath(root));
                if (before == QLatin1String("nobody"))
                    QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
                else
                    QCOMPARE(::chmod(native.constData(), mode_t(before.toUInt(nullptr, 8))), 0);
            }
        }
        // Kept as octal text, so that a failing comparison prints modes in the usual form.
        const QByteArray cacheBefore = QByteArray::number(ModeOf(cache), 8);

        // With no umask a folder made without an explicit mode would come out as 0777, so a 0700
        // found below was asked for by the program. The old umask is put back before the first
        // check can return.
        const mode_t umaskBefore = ::umask(0);
        const QString error = ErrorOf([] { CreateWordApplication(); });
        ::umask(umaskBefore);

        if (refusal.isEmpty()) {
            // An error is expected here as well: /bin/false cannot answer. This wording shows that
            // the folder was accepted and the start went on to the office itself.
            QVERIFY2(error.contains(QStringLiteral("exited before answering")), qPrintable(error));
            QCOMPARE(ModeOf(root), 0700);
            const QStringList first = QDir(root).entryList({QStringLiteral("profile-1-*")}, QDir::Dirs);
            QCOMPARE(first.size(), 1);
            QCOMPARE(ModeOf(root + QLatin1Char('/') + first[0]), 0700);
            QCOMPARE(ModeOf(root + QLatin1Char('/') + first[0] + QStringLiteral("/tmp")), 0700);
            if (before.isEmpty())
                QCOMPARE(ModeOf(company), 0700);  // made by us, so ours alone too
        } else {
            QCOMPARE(error,
                     QStringLiteral("The office profile folder %1 cannot be used: %2. Remove it, or make "
                                    "it a folder of your own that only you may use, and start again")
                         .arg(root, refusal));
            // Nothing was put into it, and another's file is not moved either.
            if (before == QLatin1String("nobody's file"))
                QCOMPARE(EntriesIn(company), QStringList({QStringLiteral("Vennamor")}));
            else
                QVERIFY(EntriesIn(root).isEmpty());
        }
        // A folder that was there already is not ours to change.
        QCOMPARE(QByteArray::number(ModeOf(cache), 8), cacheBefore);
    }

    void anotherUserCannotConnectToOurOffices()
    {
        if (::geteuid() != 0)
            QSKIP("playing another user needs root");
        // Even at the most open umask the program may be started with.
        const mode_t umaskBefore = ::umask(0);
        std::unique_ptr<WordApplication> app;
        const QString error = ErrorOf([&] { app = CreateWordApplication(); });
        ::umask(umaskBefore);
        QVERIFY2(app, qPrintable(error));

        const QList<Office> offices = OfficesUnder(mEnv.root());
        // The shared office was started at the usual umask and the new one at 0, and both have to
        // meet the same rules below.
        QCOMPARE(offices.size(), 2);
        for (const Office& office : offices) {
            const QString socket = SocketOf(office.pid);
            struct stat st;
            QVERIFY2(::lstat(QFile::encodeName(socket).constData(), &st) == 0, qPrintable(socket));
            QVERIFY(S_ISSOCK(st.st_mode));
            QCOMPARE(st.st_uid, ::getuid());
            QCOMPARE(int(st.st_mode & 07777), 0700);
            qInfo("%s: mode %04o, owner uid %u", qPrintable(socket), unsigned(st.st_mode & 07777),
                  unsigned(st.st_uid));

            QProcess ours;
            // Connecting as ourselves comes first and shows that the socket works. The refusal of
            // the other user below can then only come from the permissions.
            ours.start(QStringLiteral(VENNAMOR_FAKE_OFFICE), {QStringLiteral("connect"), socket});
            QVERIFY(ours.waitForFinished(30000));
            QCOMPARE(ours.exitCode(), 0);
            QProcess nobody;
            nobody.start(QStringLiteral(VENNAMOR_FAKE_OFFICE), {QStringLiteral("connect-as-nobody"), socket});
            QVERIFY(nobody.waitForFinished(30000));
            QCOMPARE(nobody.exitCode(), 1);
            QCOMPARE(nobody.readAllStandardError().trimmed(), QByteArray("Permission denied"));
        }
        app->quit();
    }

    void theProgramsEndTakesItsOfficesAlong_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ends at once") << QStringLiteral("end");
        QTest::newRow("crashes") << QStringLiteral("crash");
    }

    void theProgramsEndTakesItsOfficesAlong()
    {
        QFETCH(QString, how);
        const int before = OfficesUnder(mEnv.root()).size();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same test program. main() sees the variable and runs RunChild instead
        // of the tests. The rest of the environment is passed on, so the child's office appears
        // under the same root and can be counted.
        env.insert(QStringLiteral("VENNAMOR_TEST_CHILD"), how);
        child.setProcessEnvironment(env);
        // Only standard error is passed through, so messages of the child reach the log while its
        // standard output carries just the "started" line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForReadyRead(90000));
        // The two sides take turns: the child reports its office, the office is counted, and only
        // then does "go" let the child end. Without this the child could be gone before the count.
        QCOMPARE(child.readLine().trimmed(), QByteArray("started"));
        QCOMPARE(OfficesUnder(mEnv.root()).size(), before + 1);
        child.write("go\n");
        QVERIFY(child.waitForFinished(30000));
        if (how == QLatin1String("end")) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            // RunChild returns 2 or 3 when it does not end as planned, so 0 means that
            // EndProgramNow ended it.
            QCOMPARE(child.exitCode(), 0);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(OfficeCountBecomes(mEnv.root(), before));
    }

private:
    // The vennamor.office lines logged while `work` runs under the logging `rules`.
    static QStringList officeLinesOf(const QString& rules, const std::function<void()>& work)
    {
        // A message handler is a plain function pointer, so the lambda below cannot capture
        // anything and has to reach these as statics. The lock is there because messages may come
        // from several threads.
        static QMutex mutex;
        static QStringList lines;
        // The list lives on between calls, so it is emptied before each use.
        lines.clear();
        QLoggingCategory::setFilterRules(rules);
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
                // Lines of other categories are dropped while the work runs, and are not handed on
                // to the earlier handler.
                if (context.category && std::strcmp(context.category, "vennamor.office") == 0) {
                    const QMutexLocker lock(&mutex);
                    lines << message;
                }
            });
        // Puts the handler and the rules back from a destructor, so that this also happens when
        // the work throws.
        struct Restore {
            QtMessageHandler handler;
            ~Restore()
            {
                qInstallMessageHandler(handler);
                QLoggingCategory::setFilterRules(QString());
            }
        };
        {
            // The inner block ends before the lines are copied, so the earlier handler is back by
            // then and nothing more is added.
            const Restore restore{before};
            work();
        }
        const QMutexLocker lock(&mutex);
        return lines;
    }

    // Declared first and so destroyed last: an office still held by mApp ends while the test's
    // folders are still there.
    TestEnvironment mEnv;
    QString mInput;
    std::unique_ptr<WordApplication> mApp;
};

// Run as a child by the test above: start an office, then, told to, end or crash.
static int RunChild(const QString& how)
{
    auto app = CreateWordApplication();
    std::printf("started\n");
    // Standard output to a pipe is buffered in full, so without this the line would stay in the
    // child and the parent would wait in vain.
    std::fflush(stdout);
    char line[16];
    // The end of the input means that the parent has gone or closed the pipe. Returning then ends
    // the child, and its office with it, instead of waiting for ever.
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    // SIGKILL cannot be caught, so no destructor or exit handler of this program runs, and the
    // office has to end without its help.
    if (how == QLatin1String("crash"))
        ::kill(getpid(), SIGKILL);
    EndProgramNow();
    return 3;  // not reached
}

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Looked at before any test is set up, since a child that ran the tests would start children
    // of its own.
    const QString child = qEnvironmentVariable("VENNAMOR_TEST_CHILD");
    if (!child.isEmpty())
        return RunChild(child);
    TestLibreOffice test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_libreoffice.moc"
