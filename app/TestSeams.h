#pragma once

// The seams of app/ that only tests use. Built into the product library beside what
// they reach; included by tests and tests/support only.

#include "app/MainWindow.h"
#include "labels/TestSeams.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace vennamor {

// The store remembers damaged files (see Read). At the guard's end it forgets those it
// learnt of during the guard's lifetime, so no test meets what another left behind.
class SettingsCacheScope {
public:
    SettingsCacheScope();
    ~SettingsCacheScope();
    SettingsCacheScope(const SettingsCacheScope&) = delete;
    SettingsCacheScope& operator=(const SettingsCacheScope&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> mSaved;
};

// What tests set on the main window.
class MainWindowSeam {
public:
    // The busy flag, as a run under way sets it.
    static void SetBusy(MainWindow& form, bool busy) { SheetEngineSeam::SetRunning(form.mSheet, busy); }
    // How the home page is opened: never a browser from a test.
    static void SetOpenUrl(MainWindow& form, std::function<void(const QString& url)> openUrl)
    {
        form.mOpenUrl = std::move(openUrl);
    }
};

}  // namespace vennamor
