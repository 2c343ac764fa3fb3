#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Reference.hxx>

#include <memory>
#include <thread>

namespace vennamor {

// Loads a document hidden, macros never executed, links never updated; null when the
// office gives none.
com::sun::star::uno::Reference<com::sun::star::lang::XComponent>
LoadHidden(const com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2>& desktop,
           const QString& path, bool readOnly);

// A private copy of the label template, loaded read-only ahead of the next run on a
// thread of its own while the office waits, and handed to that run's open of the
// same bytes under the same name in place of loading them then. Each copy serves one
// run: what a run changes goes with it, and the next copy is loaded afresh from the
// bytes, so a run always starts from the exact template.
class ReadyTemplate {
public:
    ReadyTemplate() = default;
    ~ReadyTemplate();
    ReadyTemplate(const ReadyTemplate&) = delete;
    ReadyTemplate& operator=(const ReadyTemplate&) = delete;

    // Starts loading `bytes` as a file named `name` in a folder of its own under
    // `folder`. A failure only leaves no copy ready.
    void prepare(const com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2>& desktop,
                 const QString& folder, const QString& name, const QByteArray& bytes);
    // Waits for a load under way; the office answers nobody else meanwhile.
    void settle();
    // The copy, when one is ready and `path` holds exactly its bytes under its name;
    // null otherwise.
    com::sun::star::uno::Reference<com::sun::star::lang::XComponent> take(const QString& path);
    // The copy ready (null when none), which the office holds for no run.
    com::sun::star::uno::Reference<com::sun::star::lang::XComponent> held();
    // Forgets the copy without closing it: the office is gone or ending.
    void drop();

private:
    std::thread mLoading;
    std::unique_ptr<QTemporaryDir> mFolder;
    QString mName;
    QByteArray mBytes;
    com::sun::star::uno::Reference<com::sun::star::lang::XComponent> mDocument;
};

}  // namespace vennamor
