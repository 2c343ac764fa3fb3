#include "labels/OfficeModule.h"

#include "common/AppError.h"
#include "common/ProgramFolder.h"
#include "labels/TestSeams.h"

#include <QDir>
#include <QLibrary>

#include <mutex>
#include <vector>

namespace vennamor {

namespace {

// The entry point of the module loaded last; empty until a module has been loaded
// and checked.
VennamorCreateWordBackendFn& ModuleEntrySlot()
{
    static VennamorCreateWordBackendFn entry = nullptr;
    return entry;
}

// Loads the module at `path` and gives its entry point, once its interface version
// is the one this program was built with. The library is never unloaded once its
// entry point is given (the backends' code lives in it); a module refused is.
// Called under the loading lock.
VennamorCreateWordBackendFn LoadModule(const QString& path)
{
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        throw AppError(
            QStringLiteral("The office module could not be loaded: %1").arg(library->errorString()));
    }
    const auto refuse = [&](const QString& why) {
        library->unload();
        throw AppError(why);
    };
    const int expected = VENNAMOR_WORD_BACKEND_INTERFACE_VERSION;
    const auto version =
        reinterpret_cast<VennamorWordBackendVersionFn>(library->resolve(VENNAMOR_WORD_BACKEND_VERSION));
    if (!version) {
        refuse(QStringLiteral("The office module %1 is of another version of the program: it has no "
                              "interface version (%2), and this program needs version %3")
                   .arg(path, QStringLiteral(VENNAMOR_WORD_BACKEND_VERSION))
                   .arg(expected));
    }
    const int found = version();
    if (found != expected) {
        refuse(QStringLiteral("The office module %1 is of another version of the program: its interface "
                              "version is %2, and this program needs version %3")
                   .arg(path)
                   .arg(found)
                   .arg(expected));
    }
    const auto entry =
        reinterpret_cast<VennamorCreateWordBackendFn>(library->resolve(VENNAMOR_CREATE_WORD_BACKEND));
    if (!entry) {
        refuse(QStringLiteral("The office module %1 has no entry point %2: %3")
                   .arg(path, QStringLiteral(VENNAMOR_CREATE_WORD_BACKEND), library->errorString()));
    }
    // Held for the process's life: QLibrary's destructor leaves the module loaded,
    // and the backends' code lives in it.
    static std::vector<std::unique_ptr<QLibrary>> loaded;
    loaded.push_back(std::move(library));
    return entry;
}

}  // namespace

std::unique_ptr<WordBackend> CreateWordBackend()
{
    static std::mutex loading;
    VennamorCreateWordBackendFn entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(loading);
        VennamorCreateWordBackendFn& slot = ModuleEntrySlot();
        if (!slot) {
            slot = LoadModule(QDir(ProgramFolder()).filePath(QStringLiteral("libvennamor_lo.so")));
        }
        entry = slot;
    }
    QString error;
    std::unique_ptr<WordBackend> backend(entry(&error));
    if (!backend) {
        throw AppError(error.isEmpty() ? QStringLiteral("The word processor could not be started") : error);
    }
    return backend;
}

// --- Test seams (labels/TestSeams.h) -------------------------------------------

WordModuleReset::WordModuleReset() : mPrevious(ModuleEntrySlot())
{
    ModuleEntrySlot() = nullptr;
}

WordModuleReset::~WordModuleReset()
{
    ModuleEntrySlot() = mPrevious;
}

}  // namespace vennamor
