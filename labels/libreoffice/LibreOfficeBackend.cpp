// The word processor's work done by LibreOffice Writer over UNO: an office process
// of our own, a private profile, a pipe connection, and the few document calls the
// program needs.

#include "labels/WordBackend.h"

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
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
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
#include <rtl/ustring.hxx>

#include <chrono>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace com::sun::star;
using rtl::OUString;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;

namespace {

constexpr int kQuitWaitMs = 10000;
constexpr int kDefaultDeadlineSeconds = 60;
constexpr double kPixelsPerInch = 80.0;

OUString toOU(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}

QString fromOU(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

beans::PropertyValue prop(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

uno::Sequence<beans::PropertyValue> props(std::initializer_list<beans::PropertyValue> list)
{
    return uno::Sequence<beans::PropertyValue>(list.begin(), sal_Int32(list.size()));
}

// A file URL with everything but letters, digits, "-._~" and the separators
// escaped, so blanks, '#', '%' and non-ASCII names reach the office unchanged.
OUString fileUrl(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return toOU(QStringLiteral("file://")
                + QString::fromLatin1(absolute.toUtf8().toPercentEncoding("/")));
}

// The UNO runtime of this process, bootstrapped once from the office's own
// fundamentalrc (its types and services).
Reference<uno::XComponentContext> localContext()
{
    static Reference<uno::XComponentContext> context;
    if (!context.is()) {
        const QString rc = QStringLiteral(VENNAMOR_LO_PROGRAM_DIR "/fundamentalrc");
        if (!QFileInfo::exists(rc)) {
            fail(QStringLiteral("The office runtime was not found: %1 is missing").arg(rc));
        }
        // The URE reads its types and services through the office's fundamentalrc.
        if (qEnvironmentVariableIsEmpty("URE_BOOTSTRAP")) {
            qputenv("URE_BOOTSTRAP", QByteArray("vnd.sun.star.pathname:") + QFile::encodeName(rc));
        }
        try {
            context = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const uno::Exception& e) {
            fail(QStringLiteral("The office runtime could not be started: %1").arg(fromOU(e.Message)));
        }
        // A write into the pipe of an office that just died must fail, not end us.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return context;
}

QString findOffice()
{
    const QString fromEnv = qEnvironmentVariable("VENNAMOR_SOFFICE");
    if (!fromEnv.isEmpty()) {
        const QFileInfo info(fromEnv);
        if (!info.exists()) {
            fail(QStringLiteral("The office program was not found: %1 (named by VENNAMOR_SOFFICE) does not exist")
                     .arg(fromEnv));
        }
        if (!info.isFile() || !info.isExecutable()) {
            fail(QStringLiteral("The office program %1 (named by VENNAMOR_SOFFICE) cannot be run").arg(fromEnv));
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
    fail(QStringLiteral("No office program was found: soffice is not on PATH and %1 does not exist")
             .arg(fallback));
}

int deadlineSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VENNAMOR_OFFICE_TIMEOUT", &ok);
    return ok && s > 0 ? s : kDefaultDeadlineSeconds;
}

class LibreOfficeBackend : public WordBackend {
public:
    LibreOfficeBackend() { start(); }

    ~LibreOfficeBackend() override
    {
        try {
            quit();
        } catch (...) {
        }
        mProcess.kill();
        removeStaleLocks();
    }

    DocId open(const QString& path, bool readOnly) override
    {
        return guarded("open", [&]() -> DocId {
            Reference<frame::XComponentLoader> loader(mDesktop, UNO_QUERY_THROW);
            const uno::Sequence<beans::PropertyValue> args = props({
                prop("Hidden", uno::Any(true)),
                prop("ReadOnly", uno::Any(readOnly)),
                prop("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
                prop("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
            });
            Reference<lang::XComponent> doc =
                loader->loadComponentFromURL(fileUrl(path), "_blank", 0, args);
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
            Reference<util::XReplaceDescriptor> descriptor = replaceable->createReplaceDescriptor();
            descriptor->setSearchString(toOU(search));
            descriptor->setReplaceString(toOU(replacement));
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
            const uno::Sequence<beans::PropertyValue> args = props({
                prop("FilterName", uno::Any(OUString("MS Word 97"))),
                prop("Overwrite", uno::Any(true)),
            });
            storable->storeToURL(fileUrl(path), args);
        });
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
            QTemporaryDir dir;
            if (!dir.isValid()) {
                fail(QStringLiteral("Could not make a temporary folder for the page picture: %1")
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
            const uno::Sequence<beans::PropertyValue> filterData = props({
                prop("EmbedStandardFonts", uno::Any(true)),
            });
            const uno::Sequence<beans::PropertyValue> args = props({
                prop("FilterName", uno::Any(OUString("writer_pdf_Export"))),
                prop("FilterData", uno::Any(filterData)),
                prop("Overwrite", uno::Any(true)),
            });
            storable->storeToURL(fileUrl(path), args);
        });
    }

    void quit() override
    {
        if (!mProcess.running()) {
            mDesktop.clear();
            mDocs.clear();
            removeStaleLocks();
            return;
        }
        try {
            if (mDesktop.is()) {
                mDesktop->terminate();
            }
        } catch (const uno::Exception&) {
            // The office goes down while answering; the wait below sees to the rest.
        }
        mDocs.clear();
        mDesktop.clear();
        if (!mProcess.waitForEnd(kQuitWaitMs)) {
            mProcess.kill();
        }
        removeStaleLocks();
    }

private:
    void start()
    {
        const QString office = findOffice();
        const Reference<uno::XComponentContext> local = localContext();

        const QString pipeName = QStringLiteral("vennamor-%1-%2")
                                     .arg(getpid())
                                     .arg(QUuid::createUuid().toString(QUuid::Id128));
        const QString accept =
            QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName);
        const QString profile = QStringLiteral("-env:UserInstallation=%1")
                                    .arg(fromOU(fileUrl(mProfile.folder())));
        std::vector<std::string> args = {"--headless", "--invisible", "--nologo", "--norestore",
                                         "--nodefault", "--nolockcheck", "--nofirststartwizard",
                                         accept.toStdString(), profile.toStdString()};
        mProcess.start(office.toStdString(), args);

        const Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        const OUString url = toOU(
            QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName));
        const int seconds = deadlineSeconds();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            try {
                Reference<uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
                mDesktop = frame::Desktop::create(remote);
                return;
            } catch (const connection::NoConnectException&) {
                // Not listening yet.
            } catch (const uno::Exception& e) {
                mProcess.kill();
                fail(QStringLiteral("The office %1 did not let us connect: %2").arg(office, fromOU(e.Message)));
            }
            if (!mProcess.running()) {
                fail(QStringLiteral("The office %1 exited before answering (%2)")
                         .arg(office, QString::fromStdString(mProcess.howItEnded())));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                mProcess.kill();
                fail(QStringLiteral("The office %1 did not answer within %2 seconds").arg(office).arg(seconds));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    Reference<lang::XComponent> document(DocId doc) const
    {
        const auto it = mDocs.find(doc);
        if (it == mDocs.end()) {
            fail(QStringLiteral("There is no open document %1").arg(doc));
        }
        return it->second;
    }

    static QByteArray exportPng(const Reference<lang::XComponent>& component, const QString& png,
                                int width, int height)
    {
        const uno::Sequence<beans::PropertyValue> filterData = props({
            prop("PixelWidth", uno::Any(sal_Int32(width))),
            prop("PixelHeight", uno::Any(sal_Int32(height))),
        });
        const uno::Sequence<beans::PropertyValue> args = props({
            prop("FilterName", uno::Any(OUString("writer_png_Export"))),
            prop("FilterData", uno::Any(filterData)),
            prop("Overwrite", uno::Any(true)),
        });
        Reference<frame::XStorable>(component, UNO_QUERY_THROW)->storeToURL(fileUrl(png), args);
        QFile file(png);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("The page picture could not be read: %1").arg(file.errorString()));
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
        OUString styleName;
        const Reference<text::XTextDocument> text(doc, UNO_QUERY);
        if (text.is()) {
            Reference<beans::XPropertySet> cursor(text->getText()->createTextCursor(), UNO_QUERY);
            if (cursor.is()) {
                cursor->getPropertyValue("PageStyleName") >>= styleName;
            }
        }
        if (styleName.isEmpty()) {
            styleName = "Standard";
        }
        Reference<style::XStyleFamiliesSupplier> families(doc, UNO_QUERY_THROW);
        Reference<container::XNameAccess> pageStyles(
            families->getStyleFamilies()->getByName("PageStyles"), UNO_QUERY_THROW);
        Reference<beans::XPropertySet> style(pageStyles->getByName(styleName), UNO_QUERY_THROW);
        sal_Int32 width = 0;
        sal_Int32 height = 0;  // 1/100 mm
        style->getPropertyValue("Width") >>= width;
        style->getPropertyValue("Height") >>= height;
        if (width <= 0 || height <= 0) {
            fail(QStringLiteral("The document's page style %1 has no size").arg(fromOU(styleName)));
        }
        const auto px = [](sal_Int32 hmm) { return int(std::lround(hmm / 2540.0 * kPixelsPerInch)); };
        return {px(width), px(height)};
    }

    // Every call: fails at once when the office has gone, and turns whatever UNO
    // throws into a std::runtime_error that carries the office's message.
    template <class F>
    auto guarded(const char* what, F&& f) -> decltype(f())
    {
        if (!mProcess.running() || !mDesktop.is()) {
            mDesktop.clear();
            mDocs.clear();
            if (!mProcess.running())
                removeStaleLocks();
            fail(QStringLiteral("The office is no longer running (%1)")
                     .arg(QString::fromStdString(mProcess.howItEnded())));
        }
        try {
            return f();
        } catch (const lang::DisposedException& e) {
            fail(QStringLiteral("The office has gone away during %1: %2").arg(what, fromOU(e.Message)));
        } catch (const uno::RuntimeException& e) {
            fail(QStringLiteral("The office failed in %1: %2").arg(what, fromOU(e.Message)));
        } catch (const uno::Exception& e) {
            const QString message = fromOU(e.Message);
            fail(QStringLiteral("The office failed in %1: %2")
                     .arg(what, message.isEmpty() ? QStringLiteral("%1 without a message")
                                                        .arg(fromOU(cppu::getCaughtException().getValueTypeName()))
                                                  : message));
        }
    }

    // An office that dies with a document open, or fails while saving one, leaves
    // the document's lock file (".~lock.<name>#" beside it) for good. Once our office
    // is gone, those of the documents it opened for editing or wrote are removed.
    void removeStaleLocks()
    {
        for (const QString& path : mLockable) {
            const QFileInfo file(path);
            QFile::remove(file.absolutePath() + QStringLiteral("/.~lock.") + file.fileName()
                          + QLatin1Char('#'));
        }
        mLockable.clear();
    }

    ProfileLock mProfile;
    OfficeProcess mProcess;
    Reference<frame::XDesktop2> mDesktop;
    std::map<DocId, Reference<lang::XComponent>> mDocs;
    DocId mLastId = 0;
    std::set<QString> mLockable;  // absolute paths
};

}  // namespace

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
            *error = QStringLiteral("The office could not be started: %1").arg(fromOU(e.Message));
        }
    } catch (...) {
        if (error) {
            *error = QStringLiteral("The office could not be started for an unknown reason");
        }
    }
    return nullptr;
}
