// The word processor's work done by LibreOffice Writer over UNO: an office process
// of our own, a private profile, a pipe connection, and the few document calls the
// program needs.

#include "common/posix/FileKind.h"
#include "common/posix/UniqueFd.h"
#include "labels/WordBackend.h"

#include "EmptyLabels.h"
#include "Fail.h"
#include "FileFacts.h"
#include "LeftOffices.h"
#include "LineFit.h"
#include "OfficeConnect.h"
#include "OfficeDeadline.h"
#include "OfficeEnvironment.h"
#include "OfficeLog.h"
#include "OfficeMemory.h"
#include "OfficePipes.h"
#include "OfficeProcess.h"
#include "OfficeProgram.h"
#include "PagePicture.h"
#include "ProfileLock.h"
#include "ReadyTemplate.h"
#include "StagedStore.h"
#include "UnoRuntime.h"
#include "UnoStrings.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XReplaceDescriptor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/ustring.hxx>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

constexpr int kQuitWaitMs = 10000;
// How often an office is started again under a fresh pipe name when something not
// ours was at the name first.
constexpr int kFreshNames = 3;

// The office's connection was found taken by something not ours.
class TakenName : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The office's command line: no window, no restore, no wizard, listening on the
// pipe `pipeName`, with the profile that `profile` (its -env: switch) names, and the
// cache of shared extensions in `sharedExtensions` (see ProfileLock).
std::vector<std::string> OfficeArguments(const QString& pipeName, const QString& profile,
                                         const QString& sharedExtensions)
{
    const QString accept =
        QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName);
    const QString cache =
        QStringLiteral("-env:UNO_SHARED_PACKAGES_CACHE=%1").arg(FromOU(FileUrl(sharedExtensions)));
    return {"--headless",           "--invisible",        "--nologo",
            "--norestore",          "--nodefault",        "--nolockcheck",
            "--nofirststartwizard", accept.toStdString(), profile.toStdString(),
            cache.toStdString()};
}

// Why an office that could not set up its extensions failed, naming what to do: a
// folder of its extension cache that this user may not read (one made by an
// office run as root, say). Empty when each of them can be read.
QString UnreadableExtensionCache(const QString& cache)
{
    for (const QString& folder : {cache, cache + QStringLiteral("/uno_packages")}) {
        const QByteArray native = QFile::encodeName(folder);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || ::access(native.constData(), R_OK | X_OK) == 0)
            continue;
        return QStringLiteral("it cannot read its extension cache %1 (%2 of %3, mode %4), which an office "
                              "run as that user may have made. Ask an administrator to remove that folder "
                              "or to make it yours (chown -R %5 %1), and start again")
            .arg(folder, posix::FileKind(st.st_mode), UserName(st.st_uid), posix::Octal(st.st_mode))
            .arg(::getuid());
    }
    return QString();
}

// Whether the office's end (as OfficeProcess::howItEnded says it) came from a signal
// that someone sends (a kill, the OOM killer, a logout) rather than from the office
// failing by itself.
bool KilledFromOutside(const std::string& how)
{
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP, SIGINT}) {
        if (how == "killed by signal " + std::to_string(signal))
            return true;
    }
    return false;
}

// The first words the office wrote to `said`, its error output: a crash follows them
// with a long stack. Empty when it said nothing of use.
QString FirstWords(int said)
{
    char head[2048];
    const ssize_t n = said >= 0 ? ::pread(said, head, sizeof head, 0) : 0;
    QStringList lines = QString::fromUtf8(head, int(std::max<ssize_t>(n, 0))).split(QLatin1Char('\n'));
    // Said at every start where no Java is installed: no reason for anything.
    lines.removeIf([](const QString& line) { return line.contains(QLatin1String("javaldx")); });
    // A crash's stack of addresses says nothing to whoever reads the reason.
    const auto stack = std::find(lines.begin(), lines.end(), QStringLiteral("Stack:"));
    lines.erase(stack, lines.end());
    return lines.join(QLatin1Char(' ')).simplified();
}

// Why the profile `folder` cannot start an office now: another user's socket (or
// anything of theirs) at its single-instance pipe would meet the office and take its
// work, and it is not ours to remove.
QString OthersAtPipeOf(const QString& folder)
{
    return OthersAtSingleInstancePipe(SingleInstancePipePath(FromOU(FileUrl(folder))));
}

class LibreOfficeBackend : public WordBackend {
public:
    LibreOfficeBackend()
    {
        const OfficeCallLine line("start", 0);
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
            // A destructor must not throw; what did not quit is killed next.
        }
        mProcess.kill();
        removeStaleLocks();
        removeDeadSocket();
    }

    DocId open(const QString& path, bool readOnly) override
    {
        return guarded("open", 0, [&]() -> DocId {
            Reference<lang::XComponent> doc = readOnly ? mReady.take(path) : Reference<lang::XComponent>();
            if (!doc.is())
                doc = LoadHidden(mDesktop, path, readOnly);
            if (!doc.is()) {
                return 0;
            }
            const DocId id = ++mLastId;
            mDocs[id] = doc;
            if (!readOnly)
                mLockable.insert(QFileInfo(path).absoluteFilePath());
            noteTemplate(path, readOnly);
            return id;
        });
    }

    void replaceAll(DocId doc, const QString& search, const QString& replacement, bool matchCase,
                    bool matchWholeWord) override
    {
        guarded("replaceAll", doc, [&] {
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

    QList<int> fitLabelLines(DocId doc) override
    {
        return guarded("fitLabelLines", doc, [&] { return FitLabelLines(document(doc)); });
    }

    void saveAs(DocId doc, const QString& path) override
    {
        guarded("saveAs", doc, [&] {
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
            StoreStaged(storable, args, mProfile.tempFolder(), path);
        });
    }

    void close(DocId doc) override
    {
        guarded("close", doc, [&] {
            Reference<util::XCloseable> closeable(document(doc), UNO_QUERY_THROW);
            mDocs.erase(doc);
            closeable->close(true);
        });
    }

    QByteArray renderFirstPage(DocId doc, double pixelsPerInch) override
    {
        return guarded("renderFirstPage", doc,
                       [&] { return RenderFirstPage(document(doc), mProfile.tempFolder(), pixelsPerInch); });
    }

    void exportPdf(DocId doc, const QString& path) override
    {
        guarded("exportPdf", doc, [&] {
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
            StoreStaged(storable, args, mProfile.tempFolder(), path);
        });
    }

    void emptyLabelsOutside(DocId doc, int first, int last) override
    {
        guarded("emptyLabelsOutside", doc, [&] { EmptyLabelsOutside(document(doc), first, last); });
    }

    void kill() override
    {
        mKilled = true;
        mProcess.sendKill();
    }

    void quit() override
    {
        const OfficeCallLine line("quit", 0);
        if (!mProcess.running() || mKilled) {
            if (mProcess.running() && !mProcess.waitForEnd(kQuitWaitMs))
                mProcess.kill();
            forgetEnded();
            return;
        }
        bool late = false;
        {
            const OfficeDeadline deadline(mWatch, std::chrono::seconds(mCallSeconds));
            try {
                // A copy still loading is waited for: the office ends with nothing under way.
                mReady.drop();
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
        mTemplateBytes = templateBytes;
        const bool wasWarming = std::exchange(mWarming, true);
        const auto done = qScopeGuard([&] { mWarming = wasWarming; });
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
            // The layout's questions load what the first fitting would otherwise
            // load in a press, and the office's memory is then measured with it.
            fitLabelLines(doc);
            saveAs(doc, stored);
            renderFirstPage(doc, kSnapshotPixelsPerInch);
        } catch (...) {
            close(doc);
            throw;
        }
        close(doc);
        mLockable.erase(QFileInfo(source).absoluteFilePath());
        mLockable.erase(QFileInfo(stored).absoluteFilePath());
    }

    bool running() override { return !mKilled && mProcess.running() && mDesktop.is(); }

    Holding holding() override
    {
        Holding holding;
        // Every document of the office counts, also one opened past this object, but
        // for the template copy it holds ready for the next run.
        holding.documents = guarded("holding", 0, [&] {
            const Reference<lang::XComponent> ready = mReady.held();
            int count = 0;
            const Reference<container::XEnumerationAccess> components(mDesktop->getComponents(),
                                                                      uno::UNO_SET_THROW);
            const Reference<container::XEnumeration> all(components->createEnumeration(), uno::UNO_SET_THROW);
            while (all->hasMoreElements()) {
                const Reference<lang::XComponent> component(all->nextElement(), uno::UNO_QUERY);
                if (!ready.is() || component != ready)
                    ++count;
            }
            return count;
        });
        holding.memoryKiB = OfficeMemoryKiB(mPipeName.toUtf8());
        // Asked only of an office about to be kept for another run: once it holds
        // nothing of a run, the template that run opened is loaded ahead for the next.
        if (holding.documents == 0 && !mTemplateName.isEmpty() && !mReady.held().is())
            mReady.prepare(mDesktop, mProfile.tempFolder(), mTemplateName, mTemplateBytes);
        return holding;
    }

    bool answers(std::chrono::seconds limit) override
    {
        OfficeCallLine line("answers", 0);
        if (!running()) {
            line.failed("not running");
            return false;
        }
        {
            const OfficeDeadline deadline(mWatch, limit);
            try {
                // The desktop's name: one round trip, nothing loaded or laid out.
                (void)mDesktop->getName();
                if (!deadline.passed())
                    return true;
            } catch (...) {
                // Gone, or killed by the deadline: either way it is no spare.
            }
        }
        line.failed("no answer in time");
        mProcess.kill();
        forgetEnded();
        return false;
    }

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
        const QString profileUrl = FromOU(FileUrl(mProfile.folder()));
        const QString profile = QStringLiteral("-env:UserInstallation=%1").arg(profileUrl);
        mSocket = PipeSocketPath(pipeName);
        mPipeName = pipeName;
        mSingleInstancePipe = SingleInstancePipePath(profileUrl);
        clearLeftovers(profile);
        // Checked before the office can meet it, so that the refusal comes at once,
        // and held for the office until it takes it.
        ClearSingleInstancePipe(mSingleInstancePipe);
        const posix::UniqueFd holdName(HoldName(mSingleInstancePipe));
        // What the office says on its error output is its own reason for failing to
        // start; it is kept in a nameless file of its profile, gone with the office.
        const posix::UniqueFd said(::open(QFile::encodeName(mProfile.tempFolder()).constData(),
                                          O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        mProfileSuspect = false;
        const QString binary = OfficeBinary(office);
        std::vector<std::string> env = OfficeEnvironment(mProfile.tempFolder());
        AddLauncherEnvironment(office, binary, env);
        mProcess.start(binary.toStdString(),
                       OfficeArguments(pipeName, profile, mProfile.sharedExtensionsFolder()), env, said.get(),
                       mProfile.holdFd(), {mSocket.toStdString(), mSingleInstancePipe.toStdString()});
        awaitOffice(office, local, pipeName, said.get());
    }

    // What ended offices of ours left in the way of the one started with `profile`.
    void clearLeftovers(const QString& profile)
    {
        RemoveSocketsOfEndedPrograms(QFileInfo(mSocket).absolutePath());
        // An office still running with this profile would take this start's work and
        // let it exit at once; the profile's lock is ours, so it is one left over.
        if (EndLeftOffices(profile) > 0)
            TellOnStandardError(QStringLiteral("An office left running by a copy of the program that was "
                                               "killed still used the profile %1; it was ended.")
                                    .arg(mProfile.folder()));
    }

    // Until the office answers on its pipe, fails, ends or the start's deadline passes.
    // The deadline bounds the connect too: once it passes, the watch kills the office,
    // which ends a connect that waits for an answer.
    void awaitOffice(const QString& office, const Reference<uno::XComponentContext>& local,
                     const QString& pipeName, int said)
    {
        const int seconds = OfficeDeadlineSeconds();
        const OfficeDeadline deadline(mWatch, std::chrono::seconds(seconds));
        for (;;) {
            const Connected connected = connectWhenOurs(local, pipeName);
            // Looked at before the deadline: an office that the deadline killed is
            // then never taken for one that ended on its own.
            const bool ended = !mProcess.running();
            if (deadline.passed()) {
                officeFailed(
                    QStringLiteral("The office %1 did not answer within %2 seconds").arg(office).arg(seconds),
                    false, said);
            }
            if (connected.desktop.is()) {
                mDesktop = connected.desktop;
                return;
            }
            if (!connected.error.isEmpty()) {
                officeFailed(
                    QStringLiteral("The office %1 did not let us connect: %2").arg(office, connected.error),
                    true, said);
            }
            if (ended) {
                // An office that ends well before answering has handed its work to
                // another office running with the profile, and one killed from
                // outside was stopped by someone: neither is a fault of the profile.
                const std::string how = mProcess.howItEnded();
                officeFailed(QStringLiteral("The office %1 exited before answering (%2)")
                                 .arg(office, QString::fromStdString(how)),
                             how != "exit status 0" && !KilledFromOutside(how), said);
            }
            // Looking costs one lstat until the socket is there: look often, so that
            // the office is connected to soon after it listens.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Only a socket of ours that nobody else may use is connected to: anything else
    // there may be another user standing in for our office. Once it is ours, the
    // sticky /tmp keeps others from replacing it. Nothing connected while the office
    // is not listening yet.
    Connected connectWhenOurs(const Reference<uno::XComponentContext>& local, const QString& pipeName)
    {
        bool ours = false;
        try {
            // Another user's single-instance pipe put there since the check before
            // the start would be met by the office while it starts.
            RefuseOthersSingleInstancePipe(mSingleInstancePipe);
        } catch (const std::exception& e) {
            abandonStart(QString::fromUtf8(e.what()));
        }
        try {
            ours = IsOurSocket(mSocket);
        } catch (const std::exception& e) {
            mProcess.kill();
            removeDeadSocket();
            throw TakenName(e.what());
        }
        return ours ? Connect(local, pipeName) : Connected();
    }

    // The start fails with `text`; the office it started goes.
    [[noreturn]] void abandonStart(const QString& text)
    {
        mProcess.kill();
        removeDeadSocket();
        Fail(text);
    }

    // The office failed to start: its own words, when it said any, go with `text`.
    [[noreturn]] void officeFailed(const QString& text, bool profileSuspect, int said)
    {
        mProcess.kill();
        mProfileSuspect = profileSuspect;
        const QString words = FirstWords(said);
        // An extension cache it may not read makes it throw at once (its words are a
        // stack that helps nobody): what stopped it, and what to do, is said instead.
        const QString cache = UnreadableExtensionCache(mProfile.sharedExtensionsFolder());
        if (!cache.isEmpty())
            abandonStart(
                QStringLiteral("%1: the office could not set up its extensions: %2").arg(text, cache));
        abandonStart(words.isEmpty() ? text : QStringLiteral("%1. It said: %2").arg(text, words));
    }

    // The office's socket is left behind when it was killed; once it is gone, ours
    // goes too (a socket of someone else's is not ours to remove).
    // Lets go of all of an office that has ended or was killed: the template copy it
    // held, its desktop and documents, and what it left on disk.
    void forgetEnded()
    {
        mReady.drop();
        mDesktop.clear();
        mDocs.clear();
        removeStaleLocks();
        removeDeadSocket();
    }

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

    // A read-only open of the template's bytes, not the warm-up's own: its name is
    // the one the next copy held ready takes.
    void noteTemplate(const QString& path, bool readOnly)
    {
        if (!readOnly || mWarming || mTemplateBytes.isEmpty())
            return;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() == mTemplateBytes.size() &&
            file.readAll() == mTemplateBytes)
            mTemplateName = QFileInfo(path).fileName();
    }

    Reference<lang::XComponent> document(DocId doc) const
    {
        const auto it = mDocs.find(doc);
        if (it == mDocs.end()) {
            Fail(QStringLiteral("There is no open document %1").arg(doc));
        }
        return it->second;
    }

    // Every call on a document (0 for none): watched by a debug line, fails at once
    // when the office has gone, has the call deadline (an office that has not
    // finished in time, stuck or busy, is killed, and the call fails saying so),
    // and turns whatever UNO throws into a std::runtime_error that carries the
    // office's message.
    template <class F>
    auto guarded(const char* what, DocId doc, F&& f) -> decltype(f())
    {
        return Watched(what, doc, [&] { return deadlined(what, std::forward<F>(f)); });
    }

    template <class F>
    auto deadlined(const char* what, F&& f) -> decltype(f())
    {
        const OfficeDeadline deadline(mWatch, std::chrono::seconds(mCallSeconds));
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
        forgetEnded();
        Fail(DeadlinePassedText(mCallSeconds));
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
            // The connection is gone for good, often before the office's end can be
            // seen: the office counts as gone from here on, not only once it is reaped.
            mDesktop.clear();
            mDocs.clear();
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

    ProfileLock mProfile{OthersAtPipeOf};
    bool mProfileSuspect = false;  // the last start failed in a way a damaged profile can cause
    OfficeProcess mProcess;
    OfficeWatch mWatch{mProcess};  // bounds the start and every call
    QString mSocket;               // the office's socket path, until it is removed
    QString mPipeName;             // on the office's command line: how its processes are found
    QString mSingleInstancePipe;   // the office's single-instance pipe, likewise
    Reference<frame::XDesktop2> mDesktop;
    std::map<DocId, Reference<lang::XComponent>> mDocs;
    DocId mLastId = 0;
    std::set<QString> mLockable;  // absolute paths
    QByteArray mTemplateBytes;    // the template the office was warmed with
    QString mTemplateName;        // under which a run opened it last
    bool mWarming = false;
    ReadyTemplate mReady;  // last: its load ends before the office's state goes
    const int mCallSeconds = OfficeDeadlineSeconds();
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
