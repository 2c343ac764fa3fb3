// The word processor's work done by LibreOffice Writer over UNO: an office process
// of our own, a private profile, a pipe connection, and the few document calls the
// program needs.

#include "labels/WordBackend.h"

#include "FileFacts.h"
#include "LeftOffices.h"
#include "OfficePipes.h"
#include "OfficeProcess.h"
#include "ProfileLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XReplaceDescriptor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The process's environment, which the offices' own is made from.
extern char** environ;

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

constexpr int kQuitWaitMs = 10000;
constexpr int kDefaultDeadlineSeconds = 60;
constexpr double kPixelsPerInch = 80.0;
// How often an office is started again under a fresh pipe name when something not
// ours was at the name first.
constexpr int kFreshNames = 3;

// The office's connection was found taken by something not ours.
class TakenName : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

OUString ToOU(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}

QString FromOU(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void FailWithErrno(const QString& what, int error)
{
    Fail(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// Writes the bytes of `staged` to exactly `target`, replacing what is there and never
// through a link, and sees every write fail: a disk that fills up on the way is an
// error, and no cut-off document is left behind for a later step to show or save.
void PutInPlace(const QString& staged, const QString& target)
{
    QFile source(staged);
    if (!source.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("The office wrote no document: %1").arg(source.errorString()));
    const QByteArray bytes = source.readAll();
    if (bytes.size() != source.size())
        Fail(QStringLiteral("The document the office wrote could not be read back whole"));
    const QByteArray native = QFile::encodeName(target);
    const QString cannotWrite = QStringLiteral("Cannot write %1").arg(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        FailWithErrno(cannotWrite, errno);
    qint64 done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && ::close(fd) != 0)
        error = errno;
    else if (error != 0)
        ::close(fd);
    if (error != 0) {
        ::unlink(native.constData());
        FailWithErrno(cannotWrite, error);
    }
}

beans::PropertyValue Prop(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

uno::Sequence<beans::PropertyValue> Props(std::initializer_list<beans::PropertyValue> list)
{
    return uno::Sequence<beans::PropertyValue>(list.begin(), sal_Int32(list.size()));
}

// The runtime's own file URL of `path` (made absolute first), escaped as the office
// expects: blanks, '#', '%' and non-ASCII names reach it unchanged.
OUString FileUrl(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(ToOU(absolute), url) != osl::FileBase::E_None) {
        Fail(QStringLiteral("The path %1 cannot be given to the office as a file URL").arg(absolute));
    }
    return url;
}

// The UNO runtime of this process, bootstrapped once from the office's own ini files:
// unorc names the URE's types and services, and the office's fundamentalrc, which
// unorc draws on for the office's types (offapi), is made the process's bootstrap
// file through the runtime's call for it. Nothing is put into the environment, which
// every office started later would inherit.
Reference<uno::XComponentContext> LocalContext()
{
    // Offices are started on more than one thread (spares in the background).
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static Reference<uno::XComponentContext> context;
    if (!context.is()) {
        const QString program = QStringLiteral(VENNAMOR_LO_PROGRAM_DIR);
        const QString fundamentalrc = program + QStringLiteral("/fundamentalrc");
        const QString unorc = program + QStringLiteral("/unorc");
        for (const QString& rc : {fundamentalrc, unorc}) {
            if (!QFileInfo::exists(rc)) {
                Fail(QStringLiteral("The office runtime was not found: %1 is missing").arg(rc));
            }
        }
        try {
            rtl::Bootstrap::setIniFilename(FileUrl(fundamentalrc));
            context = cppu::defaultBootstrap_InitialComponentContext(FileUrl(unorc));
        } catch (const uno::Exception& e) {
            Fail(QStringLiteral("The office runtime could not be started: %1").arg(FromOU(e.Message)));
        }
        // A write into the pipe of an office that just died must fail, not end us.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return context;
}

// The environment an office starts with: ours without URE_BOOTSTRAP, which would
// make the office read another installation's runtime (the user may have set it for
// another UNO program), and with its temporary files in `temp`, never in the user's
// TEMP: nothing the office writes for itself lands where others may look.
// The locale that decides the character set, as the C library picks it: LC_ALL, then
// LC_CTYPE, then LANG; empty for the POSIX locale.
std::string CharacterLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return std::string();
}

bool NamesUtf8(std::string locale)
{
    for (char& c : locale) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

std::vector<std::string> OfficeEnvironment(const QString& temp)
{
    // The office turns file URLs into paths in its locale's character set: under the
    // POSIX locale (a fresh minimal system) every path with a non-ASCII character
    // fails. It gets C.UTF-8, which every system has, for its characters; LC_ALL
    // would override that, so its value moves to LANG, where it still sets the rest.
    const std::string locale = CharacterLocale();
    const bool utf8 = NamesUtf8(locale);
    const char* userAll = std::getenv("LC_ALL");
    std::vector<const char*> replaced = {"URE_BOOTSTRAP=", "TMPDIR=", "TMP=", "TEMP="};
    if (!utf8) {
        replaced.insert(replaced.end(), {"LC_ALL=", "LC_CTYPE="});
        if (userAll && *userAll) {
            replaced.push_back("LANG=");
        }
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool drop = false;
        for (const char* name : replaced) {
            drop = drop || std::strncmp(*e, name, std::strlen(name)) == 0;
        }
        if (!drop) {
            env.emplace_back(*e);
        }
    }
    if (!utf8) {
        env.emplace_back("LC_CTYPE=C.UTF-8");
        if (userAll && *userAll) {
            env.push_back(std::string("LANG=") + userAll);
        }
    }
    const std::string folder = QFile::encodeName(temp).toStdString();
    for (const char* name : {"TMPDIR=", "TMP=", "TEMP="}) {
        env.push_back(name + folder);
    }
    return env;
}

// The sockets of offices of ours whose program ended without removing them (it was
// killed or crashed): named after a pid that no longer runs. Only sockets of this
// user go.
void RemoveSocketsOfEndedPrograms(const QString& folder)
{
    const QString prefix = QStringLiteral("OSL_PIPE_%1_vennamor-").arg(::getuid());
    const QStringList names =
        QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        bool ok = false;
        const int pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toInt(&ok);
        if (!ok || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
            ::unlink(path.constData());
        }
    }
}

// False while nothing is at `path`; true when a socket of ours that nobody else may
// use is there; anything else fails with a description naming the path and its owner.
bool IsOurSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        Fail(QStringLiteral("The office's connection %1 could not be checked: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const QString owner = UserName(st.st_uid);
    if (!S_ISSOCK(st.st_mode)) {
        Fail(QStringLiteral("The office's connection %1 is not a socket but %2 of %3; it is not used")
                 .arg(path, KindOf(st.st_mode), owner));
    }
    if (st.st_uid != ::getuid()) {
        Fail(QStringLiteral("The office's connection %1 belongs to %2, not to %3: another user may be "
                            "standing in for the office, so it is not used")
                 .arg(path, owner, UserName(::getuid())));
    }
    if (st.st_mode & 077) {
        Fail(QStringLiteral(
                 "The office's connection %1 of %2 is open to other users (mode %3); it is not used")
                 .arg(path, owner, Octal(st.st_mode)));
    }
    // The folder must keep others from replacing it once checked.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat dir;
    if (::stat(folder.constData(), &dir) != 0 || ((dir.st_mode & 022) && !(dir.st_mode & S_ISVTX))) {
        Fail(QStringLiteral(
                 "The office's connection %1 lies in a folder where others may replace it; it is not used")
                 .arg(path));
    }
    return true;
}

// One attempt at the office's pipe: connecting, the bridge, its component context
// and the first call on it (the desktop), all within `deadline`. The steps run on a
// thread of their own; past the deadline the connection is closed, which ends a
// call waiting for an answer that does not come, and the attempt has failed.
struct Connected {
    Reference<frame::XDesktop2> desktop;  // set when connected
    QString error;                        // set when the office refused; both empty: try again
};

Connected Connect(const Reference<uno::XComponentContext>& local, const QString& pipeName,
                  std::chrono::steady_clock::time_point deadline)
{
    struct Attempt {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;  // the deadline has passed: whatever comes later is closed
        Reference<connection::XConnection> connection;
        Connected result;
    };
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, local, pipeName] {
        Connected result;
        try {
            const Reference<connection::XConnector> connector = connection::Connector::create(local);
            const Reference<connection::XConnection> connection =
                connector->connect(ToOU(QStringLiteral("pipe,name=%1").arg(pipeName)));
            {
                std::lock_guard<std::mutex> lock(attempt->mutex);
                attempt->connection = connection;
                if (attempt->abandoned) {
                    connection->close();
                }
            }
            const Reference<bridge::XBridge> bridge(
                bridge::BridgeFactory::create(local)->createBridge(OUString(), "urp", connection, nullptr),
                uno::UNO_SET_THROW);
            const Reference<uno::XComponentContext> remote(bridge->getInstance("StarOffice.ComponentContext"),
                                                           UNO_QUERY_THROW);
            result.desktop = frame::Desktop::create(remote);
        } catch (const connection::NoConnectException&) {
            // Not listening yet.
        } catch (const uno::Exception& e) {
            result.error = FromOU(e.Message);
        }
        std::lock_guard<std::mutex> lock(attempt->mutex);
        attempt->result = result;
        attempt->done = true;
        attempt->finished.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(attempt->mutex);
    if (attempt->finished.wait_until(lock, deadline, [&] { return attempt->done; })) {
        return attempt->result;
    }
    attempt->abandoned = true;
    const Reference<connection::XConnection> connection = attempt->connection;
    lock.unlock();
    if (connection.is()) {
        try {
            connection->close();
        } catch (const uno::Exception&) {
        }
    }
    // The thread ends on its own once the closed connection fails its call.
    return Connected();
}

QString FindOffice()
{
    const QString fromEnv = qEnvironmentVariable("VENNAMOR_SOFFICE");
    if (!fromEnv.isEmpty()) {
        const QFileInfo info(fromEnv);
        if (!info.exists()) {
            Fail(QStringLiteral(
                     "The office program was not found: %1 (named by VENNAMOR_SOFFICE) does not exist")
                     .arg(fromEnv));
        }
        if (!info.isFile() || !info.isExecutable()) {
            Fail(QStringLiteral("The office program %1 (named by VENNAMOR_SOFFICE) cannot be run")
                     .arg(fromEnv));
        }
        return info.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!onPath.isEmpty()) {
        return onPath;
    }
    const QString fallback = QStringLiteral(VENNAMOR_LO_PROGRAM_DIR "/soffice");
    if (QFileInfo(fallback).isExecutable()) {
        return fallback;
    }
    Fail(QStringLiteral("No office program was found: soffice is not on PATH and %1 does not exist")
             .arg(fallback));
}

int DeadlineSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VENNAMOR_OFFICE_TIMEOUT", &ok);
    return ok && s > 0 ? s : kDefaultDeadlineSeconds;
}

class LibreOfficeBackend : public WordBackend {
public:
    LibreOfficeBackend()
    {
        try {
            start();
        } catch (const std::exception& first) {
            // An office that exits or crashes at once with a profile it used before
            // may be stopped by that profile (a file where its folders belong, a
            // damaged extension cache): the profile is set aside, kept, and one new one
            // is tried. When that fails too, the profile was not the cause and comes
            // back. A start that only took too long is not tried again: that would
            // double a long wait for nothing a profile is known to cause.
            const QString setAside = mProfileSuspect ? mProfile.setAside() : QString();
            if (setAside.isEmpty())
                throw;
            try {
                start();
            } catch (...) {
                mProfile.putBack();
                throw;
            }
            QString why = QString::fromUtf8(first.what());
            if (!why.endsWith(QLatin1Char('.')))
                why += QLatin1Char('.');
            TellOnStandardError(QStringLiteral("%1 The office's profile was set aside as %2, and the office "
                                               "started with a new one.")
                                    .arg(why, setAside));
        }
    }

    ~LibreOfficeBackend() override
    {
        try {
            quit();
        } catch (...) {
        }
        mProcess.kill();
        removeStaleLocks();
        removeDeadSocket();
    }

    DocId open(const QString& path, bool readOnly) override
    {
        return guarded("open", [&]() -> DocId {
            Reference<frame::XComponentLoader> loader(mDesktop, UNO_QUERY_THROW);
            const uno::Sequence<beans::PropertyValue> args = Props({
                Prop("Hidden", uno::Any(true)),
                Prop("ReadOnly", uno::Any(readOnly)),
                Prop("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
                Prop("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
            });
            Reference<lang::XComponent> doc = loader->loadComponentFromURL(FileUrl(path), "_blank", 0, args);
            if (!doc.is()) {
                return 0;
            }
            const DocId id = ++mLastId;
            mDocs[id] = doc;
            if (!readOnly)
                mLockable.insert(QFileInfo(path).absoluteFilePath());
            return id;
        });
    }

    void replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                    bool matchWholeWord) override
    {
        guarded("replaceAll", [&] {
            Reference<util::XReplaceable> replaceable(document(doc), UNO_QUERY_THROW);
            const Reference<util::XReplaceDescriptor> descriptor(replaceable->createReplaceDescriptor(),
                                                                 uno::UNO_SET_THROW);
            descriptor->setSearchString(ToOU(search));
            descriptor->setReplaceString(ToOU(replacement));
            Reference<beans::XPropertySet> options(descriptor, UNO_QUERY_THROW);
            options->setPropertyValue("SearchRegularExpression", uno::Any(false));
            options->setPropertyValue("SearchCaseSensitive", uno::Any(matchCase));
            options->setPropertyValue("SearchWords", uno::Any(matchWholeWord));
            options->setPropertyValue("SearchSimilarity", uno::Any(false));
            options->setPropertyValue("SearchStyles", uno::Any(false));
            options->setPropertyValue("SearchBackwards", uno::Any(false));
            replaceable->replaceAll(Reference<util::XSearchDescriptor>(descriptor.get()));
        });
    }

    void saveAs(DocId doc, const QString& path) override
    {
        guarded("saveAs", [&] {
            Reference<frame::XStorable> storable(document(doc), UNO_QUERY_THROW);
            mLockable.insert(QFileInfo(path).absoluteFilePath());
            const uno::Sequence<beans::PropertyValue> args = Props({
                Prop("FilterName", uno::Any(OUString("MS Word 97"))),
                Prop("Overwrite", uno::Any(true)),
            });
            // Storing elsewhere first must not get round the office's own refusal.
            if (storable->isReadonly() && storable->hasLocation() && storable->getLocation() == FileUrl(path))
                Fail(QStringLiteral("The document %1 was opened read-only and is not saved over its own file")
                         .arg(path));
            storeStaged(storable, args, path);
        });
    }

    // The office does not always notice a write that fails (a full disk left a cut-off
    // document that it called saved): it stores into its own folder, and the bytes
    // are put in place here, where every failing call is seen.
    void storeStaged(const Reference<frame::XStorable>& storable,
                     const uno::Sequence<beans::PropertyValue>& args, const QString& path)
    {
        QTemporaryDir staging(mProfile.tempFolder() + QStringLiteral("/save-XXXXXX"));
        if (!staging.isValid())
            Fail(QStringLiteral("Could not make a folder to save the document in: %1")
                     .arg(staging.errorString()));
        const QString staged = staging.filePath(QStringLiteral("document"));
        storable->storeToURL(FileUrl(staged), args);
        PutInPlace(staged, path);
    }

    void close(DocId doc) override
    {
        guarded("close", [&] {
            Reference<util::XCloseable> closeable(document(doc), UNO_QUERY_THROW);
            mDocs.erase(doc);
            closeable->close(true);
        });
    }

    QByteArray renderFirstPage(DocId doc) override
    {
        return guarded("renderFirstPage", [&] {
            const Reference<lang::XComponent> component = document(doc);
            const auto [width, height] = firstPageSize(component);
            // In the office's own folder, which goes with its profile: a kill during the
            // export leaves nothing of it (nor the office's lock of the picture) in /tmp.
            QTemporaryDir dir(mProfile.tempFolder() + QStringLiteral("/page-XXXXXX"));
            if (!dir.isValid()) {
                Fail(QStringLiteral("Could not make a temporary folder for the page picture: %1")
                         .arg(dir.errorString()));
            }
            const QString png = dir.filePath(QStringLiteral("page.png"));
            // The export makes the picture one pixel larger each way than asked; ask
            // for less, and correct once more should another version differ.
            int askW = width - 1;
            int askH = height - 1;
            QByteArray bytes;
            for (int attempt = 0; attempt < 2; ++attempt) {
                bytes = exportPng(component, png, askW, askH);
                const auto [gotW, gotH] = pngSize(bytes);
                if (gotW == width && gotH == height) {
                    break;
                }
                askW += width - gotW;
                askH += height - gotH;
            }
            return bytes;
        });
    }

    void exportPdf(DocId doc, const QString& path) override
    {
        guarded("exportPdf", [&] {
            Reference<frame::XStorable> storable(document(doc), UNO_QUERY_THROW);
            // The export leaves the PDF standard fonts out unless told otherwise; a
            // sheet must print the same everywhere.
            const uno::Sequence<beans::PropertyValue> filterData = Props({
                Prop("EmbedStandardFonts", uno::Any(true)),
            });
            const uno::Sequence<beans::PropertyValue> args = Props({
                Prop("FilterName", uno::Any(OUString("writer_pdf_Export"))),
                Prop("FilterData", uno::Any(filterData)),
                Prop("Overwrite", uno::Any(true)),
            });
            storeStaged(storable, args, path);
        });
    }

    void kill() override
    {
        mKilled = true;
        mProcess.sendKill();
    }

    void quit() override
    {
        if (!mProcess.running() || mKilled) {
            if (mProcess.running() && !mProcess.waitForEnd(kQuitWaitMs))
                mProcess.kill();
            mDesktop.clear();
            mDocs.clear();
            removeStaleLocks();
            removeDeadSocket();
            return;
        }
        bool late = false;
        {
            const OfficeDeadline deadline(mProcess, mCallSeconds);
            try {
                if (mDesktop.is()) {
                    mDesktop->terminate();
                }
            } catch (const uno::Exception&) {
                // The office goes down while answering; the wait below sees to the rest.
            }
            late = deadline.passed();
        }
        if (late)
            missedDeadline();
        mDocs.clear();
        mDesktop.clear();
        if (!mProcess.waitForEnd(kQuitWaitMs)) {
            mProcess.kill();
        }
        removeStaleLocks();
        removeDeadSocket();
    }

    void warmUp(const QByteArray& templateBytes) override
    {
        // Everything lies in the office's own folder, which goes with its profile.
        QTemporaryDir dir(mProfile.tempFolder() + QStringLiteral("/warm-XXXXXX"));
        if (!dir.isValid())
            Fail(QStringLiteral("Could not make a folder to warm the office in: %1").arg(dir.errorString()));
        const QString source = dir.filePath(QStringLiteral("template.doc"));
        const QString stored = dir.filePath(QStringLiteral("stored.doc"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(templateBytes) != templateBytes.size())
            Fail(QStringLiteral("Could not write the template to warm the office with: %1")
                     .arg(file.errorString()));
        file.close();
        const DocId doc = open(source, true);
        if (doc == 0)
            Fail(QStringLiteral("The office gave no document to warm up with"));
        try {
            // A text no template holds: the replace-all runs and changes nothing.
            const QString absent = QStringLiteral("\u2063vennamor warm-up\u2063");
            replaceAll(doc, absent, absent, false, false);
            saveAs(doc, stored);
            renderFirstPage(doc);
        } catch (...) {
            close(doc);
            throw;
        }
        close(doc);
        mLockable.erase(QFileInfo(source).absoluteFilePath());
        mLockable.erase(QFileInfo(stored).absoluteFilePath());
    }

    bool running() override { return !mKilled && mProcess.running() && mDesktop.is(); }

private:
    // The pipe's name is on the office's command line, for every user to read, before
    // the office makes its socket: another user may put something at that path first.
    // That costs a start, not the run: the office starts again under a fresh name,
    // a few times, before the refusal stands.
    void start()
    {
        const QString office = FindOffice();
        const Reference<uno::XComponentContext> local = LocalContext();
        for (int fresh = 0;; ++fresh) {
            try {
                startWithFreshName(office, local);
                return;
            } catch (const TakenName& taken) {
                if (fresh >= kFreshNames)
                    throw;
                TellOnStandardError(QStringLiteral("%1. The office was started again under a fresh name.")
                                        .arg(QString::fromUtf8(taken.what())));
            }
        }
    }

    void startWithFreshName(const QString& office, const Reference<uno::XComponentContext>& local)
    {
        const QString pipeName =
            QStringLiteral("vennamor-%1-%2").arg(getpid()).arg(QUuid::createUuid().toString(QUuid::Id128));
        const QString accept =
            QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName);
        const QString profileUrl = FromOU(FileUrl(mProfile.folder()));
        const QString profile = QStringLiteral("-env:UserInstallation=%1").arg(profileUrl);
        std::vector<std::string> args = {"--headless",           "--invisible",        "--nologo",
                                         "--norestore",          "--nodefault",        "--nolockcheck",
                                         "--nofirststartwizard", accept.toStdString(), profile.toStdString()};
        mSocket = PipeSocketPath(pipeName);
        mSingleInstancePipe = SingleInstancePipePath(profileUrl);
        RemoveSocketsOfEndedPrograms(QFileInfo(mSocket).absolutePath());
        // An office still running with this profile would take this start's work and
        // let it exit at once; the profile's lock is ours, so it is one left over.
        if (EndLeftOffices(profile) > 0)
            TellOnStandardError(QStringLiteral("An office left running by a copy of the program that was "
                                               "killed still used the profile %1; it was ended.")
                                    .arg(mProfile.folder()));
        struct Closer {
            int fd;
            ~Closer()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        };
        // Checked before the office can meet it, so that the refusal comes at once,
        // and held for the office until it takes it.
        ClearSingleInstancePipe(mSingleInstancePipe);
        const Closer holdName{HoldName(mSingleInstancePipe)};
        // What the office says on its error output is its own reason for failing to
        // start; it is kept in a nameless file of its profile, gone with the office.
        const int said = ::open(QFile::encodeName(mProfile.tempFolder()).constData(),
                                O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        const Closer closeSaid{said};
        mProfileSuspect = false;
        mProcess.start(office.toStdString(), args, OfficeEnvironment(mProfile.tempFolder()), said);

        const int seconds = DeadlineSeconds();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const auto failWith = [&](const QString& text) {
            mProcess.kill();
            removeDeadSocket();
            Fail(text);
        };
        const auto officeFailed = [&](const QString& text, bool profileSuspect) {
            mProcess.kill();
            mProfileSuspect = profileSuspect;
            // Its first words: a crash follows them with a long stack.
            char head[2048];
            const ssize_t n = said >= 0 ? ::pread(said, head, sizeof head, 0) : 0;
            QStringList lines =
                QString::fromUtf8(head, int(std::max<ssize_t>(n, 0))).split(QLatin1Char('\n'));
            // Said at every start where no Java is installed: no reason for anything.
            lines.removeIf([](const QString& line) { return line.contains(QLatin1String("javaldx")); });
            const QString words = lines.join(QLatin1Char(' ')).simplified();
            failWith(words.isEmpty() ? text : QStringLiteral("%1. It said: %2").arg(text, words));
        };
        for (;;) {
            // Only a socket of ours that nobody else may use is connected to: anything
            // else there may be another user standing in for our office. Once it is
            // ours, the sticky /tmp keeps others from replacing it.
            bool ours = false;
            try {
                // Another user's single-instance pipe put there since the check above
                // would be met by the office while it starts.
                RefuseOthersSingleInstancePipe(mSingleInstancePipe);
            } catch (const std::exception& e) {
                failWith(QString::fromUtf8(e.what()));
            }
            try {
                ours = IsOurSocket(mSocket);
            } catch (const std::exception& e) {
                mProcess.kill();
                removeDeadSocket();
                throw TakenName(e.what());
            }
            if (ours) {
                const Connected connected = Connect(local, pipeName, deadline);
                if (connected.desktop.is()) {
                    mDesktop = connected.desktop;
                    return;
                }
                if (!connected.error.isEmpty()) {
                    officeFailed(QStringLiteral("The office %1 did not let us connect: %2")
                                     .arg(office, connected.error),
                                 true);
                }
                // Not listening yet, or no answer in time (seen below).
            }
            if (!mProcess.running()) {
                // An office that ends well before answering has handed its work to
                // another office running with the profile: no fault of the profile.
                const std::string how = mProcess.howItEnded();
                officeFailed(QStringLiteral("The office %1 exited before answering (%2)")
                                 .arg(office, QString::fromStdString(how)),
                             how != "exit status 0");
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                officeFailed(
                    QStringLiteral("The office %1 did not answer within %2 seconds").arg(office).arg(seconds),
                    false);
            }
            // Looking costs one lstat until the socket is there: look often, so that
            // the office is connected to soon after it listens.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The office's socket is left behind when it was killed; once it is gone, ours
    // goes too (a socket of someone else's is not ours to remove).
    void removeDeadSocket()
    {
        if (mSocket.isEmpty() || mProcess.running()) {
            return;
        }
        RemoveOurSocket(mSocket);
        mSocket.clear();
        // A killed office leaves its single-instance pipe too; the profile is still
        // ours, so no other office of ours uses that name.
        RemoveOurSocket(mSingleInstancePipe);
        mSingleInstancePipe.clear();
    }

    Reference<lang::XComponent> document(DocId doc) const
    {
        const auto it = mDocs.find(doc);
        if (it == mDocs.end()) {
            Fail(QStringLiteral("There is no open document %1").arg(doc));
        }
        return it->second;
    }

    static QByteArray exportPng(const Reference<lang::XComponent>& component, const QString& png, int width,
                                int height)
    {
        const uno::Sequence<beans::PropertyValue> filterData = Props({
            Prop("PixelWidth", uno::Any(sal_Int32(width))),
            Prop("PixelHeight", uno::Any(sal_Int32(height))),
        });
        const uno::Sequence<beans::PropertyValue> args = Props({
            Prop("FilterName", uno::Any(OUString("writer_png_Export"))),
            Prop("FilterData", uno::Any(filterData)),
            Prop("Overwrite", uno::Any(true)),
        });
        Reference<frame::XStorable>(component, UNO_QUERY_THROW)->storeToURL(FileUrl(png), args);
        QFile file(png);
        if (!file.open(QIODevice::ReadOnly)) {
            Fail(QStringLiteral("The page picture could not be read: %1").arg(file.errorString()));
        }
        QByteArray bytes = file.readAll();
        file.close();
        file.remove();
        return bytes;
    }

    // Width and height from the PNG header; (0, 0) when it is no PNG.
    static std::pair<int, int> pngSize(const QByteArray& png)
    {
        if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n")) {
            return {0, 0};
        }
        const auto be32 = [&](int at) {
            const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
            return int((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
        };
        return {be32(16), be32(20)};
    }

    std::pair<int, int> firstPageSize(const Reference<lang::XComponent>& doc)
    {
        const Reference<text::XTextDocument> text(doc, UNO_QUERY_THROW);
        const Reference<text::XText> body(text->getText(), uno::UNO_SET_THROW);
        const Reference<beans::XPropertySet> cursor(body->createTextCursor(), UNO_QUERY_THROW);
        OUString styleName;
        cursor->getPropertyValue("PageStyleName") >>= styleName;
        if (styleName.isEmpty()) {
            styleName = "Standard";
        }
        const Reference<style::XStyleFamiliesSupplier> families(doc, UNO_QUERY_THROW);
        const Reference<container::XNameAccess> allFamilies(families->getStyleFamilies(), uno::UNO_SET_THROW);
        const Reference<container::XNameAccess> pageStyles(allFamilies->getByName("PageStyles"),
                                                           UNO_QUERY_THROW);
        Reference<beans::XPropertySet> style(pageStyles->getByName(styleName), UNO_QUERY_THROW);
        sal_Int32 width = 0;
        sal_Int32 height = 0;  // 1/100 mm
        style->getPropertyValue("Width") >>= width;
        style->getPropertyValue("Height") >>= height;
        if (width <= 0 || height <= 0) {
            Fail(QStringLiteral("The document's page style %1 has no size").arg(FromOU(styleName)));
        }
        const auto px = [](sal_Int32 hmm) { return int(std::lround(hmm / 2540.0 * kPixelsPerInch)); };
        return {px(width), px(height)};
    }

    // Every call: fails at once when the office has gone, has the call deadline (an
    // office that has not finished in time, stuck or busy, is killed, and the call
    // fails saying so),
    // and turns whatever UNO throws into a std::runtime_error that carries the
    // office's message.
    template <class F>
    auto guarded(const char* what, F&& f) -> decltype(f())
    {
        const OfficeDeadline deadline(mProcess, mCallSeconds);
        try {
            return translated(what, std::forward<F>(f));
        } catch (...) {
            if (deadline.passed())
                missedDeadline();
            throw;
        }
    }

    [[noreturn]] void missedDeadline()
    {
        mProcess.kill();
        mDesktop.clear();
        mDocs.clear();
        removeStaleLocks();
        removeDeadSocket();
        Fail(QStringLiteral("The word processor did not finish within %1 seconds").arg(mCallSeconds));
    }

    template <class F>
    auto translated(const char* what, F&& f) -> decltype(f())
    {
        if (!mProcess.running() || !mDesktop.is()) {
            mDesktop.clear();
            mDocs.clear();
            if (!mProcess.running()) {
                removeStaleLocks();
                removeDeadSocket();
            }
            Fail(QStringLiteral("The office is no longer running (%1)")
                     .arg(QString::fromStdString(mProcess.howItEnded())));
        }
        try {
            return f();
        } catch (const lang::DisposedException& e) {
            Fail(QStringLiteral("The office has gone away during %1: %2").arg(what, FromOU(e.Message)));
        } catch (const uno::RuntimeException& e) {
            Fail(QStringLiteral("The office failed in %1: %2").arg(what, FromOU(e.Message)));
        } catch (const uno::Exception& e) {
            const QString message = FromOU(e.Message);
            Fail(QStringLiteral("The office failed in %1: %2")
                     .arg(what, message.isEmpty()
                                    ? QStringLiteral("%1 without a message")
                                          .arg(FromOU(cppu::getCaughtException().getValueTypeName()))
                                    : message));
        }
    }

    // An office that dies with a document open, or fails while saving one, leaves
    // the document's lock file (".~lock.<name>#" beside it) for good. Once our office
    // is gone, those of the documents it opened for editing or wrote are removed:
    // only a regular file of this user, never what another user or a link put there.
    void removeStaleLocks()
    {
        for (const QString& path : mLockable) {
            const QFileInfo file(path);
            const QByteArray lock = QFile::encodeName(file.absolutePath() + QStringLiteral("/.~lock.") +
                                                      file.fileName() + QLatin1Char('#'));
            struct stat st;
            if (::lstat(lock.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
                ::unlink(lock.constData());
        }
        mLockable.clear();
    }

    ProfileLock mProfile;
    bool mProfileSuspect = false;  // the last start failed in a way a damaged profile can cause
    OfficeProcess mProcess;
    QString mSocket;              // the office's socket path, until it is removed
    QString mSingleInstancePipe;  // the office's single-instance pipe, likewise
    Reference<frame::XDesktop2> mDesktop;
    std::map<DocId, Reference<lang::XComponent>> mDocs;
    DocId mLastId = 0;
    std::set<QString> mLockable;  // absolute paths
    const int mCallSeconds = DeadlineSeconds();
    std::atomic<bool> mKilled{false};  // set by kill(), from any thread
};

}  // namespace

extern "C" Q_DECL_EXPORT int vennamor_word_backend_version()
{
    return VENNAMOR_WORD_BACKEND_INTERFACE_VERSION;
}

extern "C" Q_DECL_EXPORT WordBackend* vennamor_create_word_backend(QString* error)
{
    try {
        return new LibreOfficeBackend();
    } catch (const std::exception& e) {
        if (error) {
            *error = QString::fromUtf8(e.what());
        }
    } catch (const uno::Exception& e) {
        if (error) {
            *error = QStringLiteral("The office could not be started: %1").arg(FromOU(e.Message));
        }
    } catch (...) {
        if (error) {
            *error = QStringLiteral("The office could not be started for an unknown reason");
        }
    }
    return nullptr;
}

}  // namespace vennamor
