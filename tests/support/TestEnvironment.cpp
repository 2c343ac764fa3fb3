/*
 * Points the temporary, settings and cache variables at folders inside one temporary folder and
 * puts the old values back at the end. Changes go through setEnv and unsetEnv, which note the
 * state the destructor restores. The office pool is reset before the variables change, in both
 * directions.
 */
#include "support/TestEnvironment.h"

#include "labels/TestSeams.h"

#include <QDir>
#include <QSettings>

namespace vennamor {

TestEnvironment::TestEnvironment()
{
    // Spares started under another environment would serve this test from folders
    // not its own, and read the environment while it changes.
    ResetProgramOfficePool();
    QDir root(mDir.path());
    root.mkpath(QStringLiteral("temp"));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("cache"));
    setEnv("TEMP", QFile::encodeName(tempFolder()));
    setEnv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
    setEnv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    // QSettings keeps the folder it found first for the rest of the process.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configFolder());
}

TestEnvironment::~TestEnvironment()
{
    // Comes before the restore, while the test's folder still exists: mDir removes it only after
    // this body has run.
    ResetProgramOfficePool();
    for (auto it = mWasSet.cbegin(); it != mWasSet.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), mSaved.value(it.key()));
        else
            qunsetenv(it.key().constData());
    }
    // Read after the loop, so this is the restored value; unset or empty means the default,
    // .config in the home folder.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config")
                                        : QFile::decodeName(config));
}

QString TestEnvironment::tempFolder() const
{
    return mDir.path() + QStringLiteral("/temp");
}

QString TestEnvironment::configFolder() const
{
    return mDir.path() + QStringLiteral("/config");
}

QString TestEnvironment::settingsFile() const
{
    return configFolder() + QStringLiteral("/Karvento.conf");
}

void TestEnvironment::setEnv(const char* name, const QByteArray& value)
{
    // Only the first change of a name is noted. With TEMP at /tmp, then set to A and to B, /tmp
    // stays saved and comes back.
    if (!mWasSet.contains(name)) {
        mWasSet.insert(name, qEnvironmentVariableIsSet(name));
        mSaved.insert(name, qgetenv(name));
    }
    qputenv(name, value);
}

void TestEnvironment::unsetEnv(const char* name)
{
    if (!mWasSet.contains(name)) {
        mWasSet.insert(name, qEnvironmentVariableIsSet(name));
        mSaved.insert(name, qgetenv(name));
    }
    qunsetenv(name);
}

QString SourceDir()
{
    return qEnvironmentVariable("VENNAMOR_SOURCE_DIR");
}

}  // namespace vennamor
