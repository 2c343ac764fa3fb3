/*
 * Loads one document ahead on a worker thread and gives it out at most once, matched by file name
 * and content. No lock guards mDocument: the worker writes it, and the other methods join that
 * thread through settle() before they touch it. A failed write or load leaves it null, which
 * take() and held() pass on as nothing ready.
 */
#include "ReadyTemplate.h"

#include "OfficeLog.h"
#include "UnoStrings.h"

#include <QFile>
#include <QFileInfo>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/util/XCloseable.hpp>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;
using com::sun::star::uno::UNO_QUERY_THROW;

Reference<lang::XComponent> LoadHidden(const Reference<frame::XDesktop2>& desktop, const QString& path,
                                       bool readOnly)
{
    Reference<frame::XComponentLoader> loader(desktop, UNO_QUERY_THROW);
    const uno::Sequence<beans::PropertyValue> args = Props({
        Prop("Hidden", uno::Any(true)),
        Prop("ReadOnly", uno::Any(readOnly)),
        Prop("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
        Prop("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
    });
    return loader->loadComponentFromURL(FileUrl(path), "_blank", 0, args);
}

ReadyTemplate::~ReadyTemplate()
{
    settle();
}

void ReadyTemplate::prepare(const Reference<frame::XDesktop2>& desktop, const QString& folder,
                            const QString& name, const QByteArray& bytes)
{
    // A load still running would write mDocument behind our back, and assigning to a std::thread
    // that is still joinable ends the program.
    settle();
    mDocument.clear();
    mName = name;
    mBytes = bytes;
    mFolder = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/ready-XXXXXX"));
    const QString path = mFolder->isValid() ? mFolder->filePath(name) : QString();
    QFile file(path);
    // A short write counts as a failure too; mName and mBytes are set by then, but take() looks at
    // mDocument first.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return;
    file.close();
    // The desktop and path are copied because prepare() returns before the load ends; `this` stays
    // good because the destructor joins.
    mLoading = std::thread([this, desktop, path] {
        OfficeCallLine line("ready template", 0);
        try {
            mDocument = LoadHidden(desktop, path, true);
            if (!mDocument.is())
                line.failed("no document");
        } catch (...) {
            // The office is going, or cannot load it now: the run loads its own.
            mDocument.clear();
            line.failed("not loaded");
        }
    });
}

void ReadyTemplate::settle()
{
    if (mLoading.joinable())
        mLoading.join();
}

Reference<lang::XComponent> ReadyTemplate::take(const QString& path)
{
    settle();
    if (!mDocument.is() || QFileInfo(path).fileName() != mName)
        return {};
    QFile file(path);
    // The sizes are compared first, so a file of another length is turned away unread.
    if (!file.open(QIODevice::ReadOnly) || file.size() != mBytes.size() || file.readAll() != mBytes)
        return {};
    Reference<lang::XComponent> document;
    // The swap leaves mDocument null, so a second take() gets nothing until prepare() runs again.
    std::swap(document, mDocument);
    return document;
}

Reference<lang::XComponent> ReadyTemplate::held()
{
    settle();
    return mDocument;
}

void ReadyTemplate::drop()
{
    settle();
    mDocument.clear();
}

}  // namespace vennamor
