/*
 * Runs a cupsd of the test's own out of a temporary folder and drives it with the CUPS
 * command-line tools. The constructor writes the configuration and points CUPS_SERVER at the
 * private socket, which the tools inherit; start() launches the daemon and waits until it answers,
 * and only then can printers be added and asked about. RunCups() carries each tool call, and its
 * text ends up in mError when start() or command() fails. Every printer writes to a PDF file in
 * the folder, so a test can look at what was printed.
 */
#include "support/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cups/cups.h>

#include <csignal>
#include <sys/prctl.h>

namespace vennamor {

namespace {

// start() uses this limit twice, for the launch and then for the first answer, as stop() does with
// the next one, for the polite end and then for the kill.
constexpr int kStartMs = 60000;
constexpr int kStopMs = 30000;

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// The print system's tools by their full paths: half of them live in /usr/sbin,
// which a normal user's PATH does not name.
struct CupsTool {
    QLatin1String name;
    QLatin1String path;
    QLatin1String package;
};
constexpr CupsTool kCupsTools[] = {
    {QLatin1String("cupsd"), QLatin1String("/usr/sbin/cupsd"), QLatin1String("cups-daemon")},
    {QLatin1String("lpadmin"), QLatin1String("/usr/sbin/lpadmin"), QLatin1String("cups-client")},
    {QLatin1String("cupsreject"), QLatin1String("/usr/sbin/cupsreject"), QLatin1String("cups-client")},
    {QLatin1String("lpstat"), QLatin1String("/usr/bin/lpstat"), QLatin1String("cups-client")},
};

// The tool's path; empty, with `why` naming it and its package, when it is missing.
QString CupsToolPath(const QString& name, QString* why)
{
    // Only the tools in the table can be run: another name is refused even when such a program is
    // installed.
    for (const CupsTool& tool : kCupsTools) {
        if (tool.name != name)
            continue;
        if (QFileInfo(tool.path).isExecutable())
            return tool.path;
        *why = QStringLiteral("%1 is missing (%2, from the Debian package %3)")
                   .arg(name, tool.path, tool.package);
        return {};
    }
    *why = name + QStringLiteral(" is not a tool of the print system");
    return {};
}

// Blocks until the tool ends, for at most a minute. `ok` is true only for a normal exit with
// status 0; otherwise the returned text is the explanation, be it a missing tool, the tool's own
// message or, when it said nothing, the start error or exit status.
QString RunCups(const QString& name, const QStringList& args, bool* ok)
{
    QString why;
    const QString program = CupsToolPath(name, &why);
    *ok = false;
    if (program.isEmpty())
        return why;
    QProcess p;
    // Error messages come on the standard error stream; merged, they are part of the text
    // returned.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False also when the program could not be started, which the FailedToStart case below tells
    // apart.
    const bool finished = p.waitForFinished(60000);
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!finished)
        p.kill();
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (!*ok && out.trimmed().isEmpty())
        return p.error() == QProcess::FailedToStart ? p.errorString()
                                                    : QStringLiteral("exit status %1").arg(p.exitCode());
    return out;
}

}  // namespace

PrivateCups::PrivateCups()
{
    // Whether it was set is kept apart from the value, so that a variable set to nothing is not
    // confused with an unset one.
    mHadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    mOldServer = qgetenv("CUPS_SERVER");
    // The spool and the output are read and written by the filters, which cupsd runs
    // as its own unprivileged user: the folders must be reachable for it.
    QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    QDir root(mDir.path());
    for (const char* folder : {"run", "spool", "cache", "state", "tmp", "log", "out", "etc"})
        root.mkpath(QLatin1String(folder));
    const QString d = mDir.path();
    // The socket is the only address listened on, so a print system already running on the machine
    // keeps its own. No authentication is asked for, so that lpadmin can work without a password
    // prompt.
    WriteText(d + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1\n"
                             "LogLevel warn\n"
                             "WebInterface No\n"
                             "Browsing No\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(socket()));
    // FileDevice lets a printer have a file as its device, which addPrinter() relies on. What the
    // daemon writes goes into the temporary folder, while its programs and data come from the
    // installed CUPS.
    WriteText(d + QStringLiteral("/cups-files.conf"), QStringLiteral("FileDevice Yes\n"
                                                                     "ServerRoot %1/etc\n"
                                                                     "RequestRoot %1/spool\n"
                                                                     "CacheDir %1/cache\n"
                                                                     "StateDir %1/state\n"
                                                                     "TempDir %1/tmp\n"
                                                                     "ErrorLog %1/log/error_log\n"
                                                                     "AccessLog %1/log/access_log\n"
                                                                     "PageLog %1/log/page_log\n"
                                                                     "Printcap %1/printcap\n"
                                                                     "ServerBin /usr/lib/cups\n"
                                                                     "DataDir /usr/share/cups\n")
                                                          .arg(d));
    qputenv("CUPS_SERVER", QFile::encodeName(socket()));
    // The client library keeps the server it found first; make it look again.
    cupsSetServer(nullptr);
    mDaemon.setProcessChannelMode(QProcess::MergedChannels);
    mDaemon.setStandardOutputFile(d + QStringLiteral("/log/cupsd.out"));
    // A test that dies takes its print system along.
    mDaemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

PrivateCups::~PrivateCups()
{
    // The daemon has to end while its folder still exists, so this comes before the members are
    // destroyed.
    stop();
    if (mHadServer)
        qputenv("CUPS_SERVER", mOldServer);
    else
        qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

// The daemon's Listen line and CUPS_SERVER both take this path, so that the daemon and its clients
// meet.
QString PrivateCups::socket() const
{
    return mDir.path() + QStringLiteral("/run/cups.sock");
}

bool PrivateCups::start()
{
    if (!mDir.isValid()) {
        mError = QStringLiteral("no temporary folder: ") + mDir.errorString();
        return false;
    }
    // A daemon already there is not asked again whether it answers.
    if (running())
        return true;
    const QString d = mDir.path();
    const QString cupsd = CupsToolPath(QStringLiteral("cupsd"), &mError);
    if (cupsd.isEmpty())
        return false;
    // With -f cupsd stays in the foreground. Otherwise it would go on in a process of its own, and
    // mDaemon would watch, and stop, one that had already ended.
    mDaemon.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
    if (!mDaemon.waitForStarted(kStartMs)) {
        mError = QStringLiteral("cupsd did not start: ") + mDaemon.errorString();
        return false;
    }
    // A started process does not accept requests at once, so lpstat is asked about every 100 ms
    // until it reports the scheduler.
    const QDeadlineTimer deadline(kStartMs);
    for (;;) {
        bool ok = false;
        const QString state = RunCups(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &ok);
        if (ok && state.contains(QLatin1String("scheduler is running")))
            return true;
        // A daemon that has ended will not answer any more, so its end is reported without waiting
        // for the deadline.
        if (mDaemon.state() == QProcess::NotRunning || deadline.hasExpired()) {
            QFile log(d + QStringLiteral("/log/error_log"));
            log.open(QIODevice::ReadOnly);
            mError =
                QStringLiteral("cupsd does not answer: ") + state + QString::fromLocal8Bit(log.readAll());
            // At the deadline the daemon may still be alive; it is stopped so that a later start()
            // begins afresh instead of finding it running.
            stop();
            return false;
        }
        QTest::qWait(100);
    }
}

void PrivateCups::stop()
{
    if (mDaemon.state() == QProcess::NotRunning)
        return;
    // Asks with SIGTERM first, which lets cupsd finish in order, and kills only when that has not
    // worked in time.
    mDaemon.terminate();
    if (!mDaemon.waitForFinished(kStopMs)) {
        mDaemon.kill();
        mDaemon.waitForFinished(kStopMs);
    }
}

// True from the launch on, thus also while the daemon does not answer yet.
bool PrivateCups::running() const
{
    return mDaemon.state() != QProcess::NotRunning;
}

// mError is written only on failure, so after a success it may still hold an older message.
bool PrivateCups::command(const QString& program, const QStringList& args)
{
    bool ok = false;
    const QString out = RunCups(program, args, &ok);
    if (!ok)
        mError = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + out;
    return ok;
}

bool PrivateCups::addPrinter(const QString& name, const QString& pageSize, bool makeDefault)
{
    // waitUntilPrinted() looks for a file with something in it, and one left by an earlier printer
    // of this name would pass for the new output.
    QFile::remove(output(name));
    if (!command(QStringLiteral("lpadmin"),
                 {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("file://") + output(name), QStringLiteral("-m"),
                  QStringLiteral("lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"), QStringLiteral("-o"),
                  QStringLiteral("PageSize=") + pageSize,
                  // Jobs that say nothing are fitted to the page, as many a printer is set
                  // up: only a job that asks for its own size is printed so.
                  QStringLiteral("-o"), QStringLiteral("print-scaling-default=fit"), QStringLiteral("-o"),
                  QStringLiteral("fit-to-page-default=true")}))
        return false;
    // The default is set by a second call, made only when the first succeeded. If this one fails
    // the result is false although the printer exists.
    return !makeDefault || command(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

bool PrivateCups::removePrinter(const QString& name)
{
    return command(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

// The printer stays in place, but new jobs sent to it are refused.
bool PrivateCups::rejectJobs(const QString& name)
{
    return command(QStringLiteral("cupsreject"), {name});
}

QString PrivateCups::output(const QString& printer) const
{
    return mDir.path() + QStringLiteral("/out/") + printer + QStringLiteral(".pdf");
}

// "-W all" lists finished jobs too, where lpstat would otherwise show only the pending ones. A
// failed call gives one entry in parentheses with the reason, so a list of one is not always a
// job.
QStringList PrivateCups::jobs(const QString& printer) const
{
    bool ok = false;
    const QString list =
        RunCups(QStringLiteral("lpstat"),
                {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), printer}, &ok);
    QStringList ids;
    if (!ok)
        return {QStringLiteral("(lpstat failed: %1)").arg(list.trimmed())};
    for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids << line.section(QLatin1Char(' '), 0, 0);
    return ids;
}

bool PrivateCups::waitUntilPrinted(const QString& printer, int ms) const
{
    return QTest::qWaitFor(
        [&] {
            bool ok = false;
            const QString pending = RunCups(QStringLiteral("lpstat"), {QStringLiteral("-o"), printer}, &ok);
            // An empty queue is not enough, since it is also empty before the job arrives, and
            // neither is the file, which may still be growing. A failed lpstat counts as not yet
            // printed, and a missing file has size 0.
            return ok && pending.trimmed().isEmpty() && QFileInfo(output(printer)).size() > 0;
        },
        ms);
}

}  // namespace vennamor
