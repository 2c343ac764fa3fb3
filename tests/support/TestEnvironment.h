#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace vennamor {

// Gives a test its own temporary folder (TEMP), settings (XDG_CONFIG_HOME) and cache
// (XDG_CACHE_HOME), so that tests never touch the user's files. Restores the old
// environment on destruction. The program's spare offices end at both ends, so that
// none serves a test from another's folders.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return mDir.path(); }
    QString tempFolder() const;    // what TEMP points at
    QString configFolder() const;  // what XDG_CONFIG_HOME points at
    QString settingsFile() const;  // configFolder() + "/Karvento.conf"

    // Sets or unsets (null value) an environment variable until destruction.
    void setEnv(const char* name, const QByteArray& value);
    void unsetEnv(const char* name);

private:
    QTemporaryDir mDir;
    QMap<QByteArray, QByteArray> mSaved;  // old values
    QMap<QByteArray, bool> mWasSet;
};

// The source tree, for fixtures (VENNAMOR_SOURCE_DIR, set by CTest).
QString SourceDir();

}  // namespace vennamor
