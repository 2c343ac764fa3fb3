// The settings store: exact round trips, missing against empty, and stores that
// cannot be read or written.

#include "app/SettingsStore.h"
#include "app/TestSeams.h"
#include "common/AppError.h"
#include "support/Checks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>
#include <memory>

namespace vennamor {

namespace {

const QString kApp = QStringLiteral("Karvento");
const QString kSection = QStringLiteral("Vennamor");

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void storesInTheUsersConfigFolder();
    void roundTrip_data();
    void roundTrip();
    void missingKeyGivesDefaultEmptyValueStaysEmpty();
    void unreadableStore_data();
    void unreadableStore();
    void failedWriteThrows();
    void damageLearntInAScopeIsForgottenAfterIt();

private slots:
    void init() { mCache = std::make_unique<SettingsCacheScope>(); }
    void cleanup() { mCache.reset(); }

private:
    std::unique_ptr<SettingsCacheScope> mCache;
};

void TestSettings::storesInTheUsersConfigFolder()
{
    TestEnvironment env;
    QCOMPARE(SettingsStore::FilePath(kApp), env.settingsFile());
    SettingsStore::Write(kApp, kSection, QStringLiteral("Text1"), QStringLiteral("Ann"));
    // INI form with the section as group, readable by any INI reader.
    const QByteArray bytes = ReadBytes(env.settingsFile());
    QVERIFY2(bytes.contains("[Vennamor]"), bytes.constData());
    QVERIFY2(bytes.contains("Text1=Ann"), bytes.constData());
}

void TestSettings::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("123 Elm Street");
    QTest::newRow("empty") << QString();
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  Marrowby   ");
    QTest::newRow("only blanks") << QStringLiteral("   ");
    QTest::newRow("equals, semicolon, hash") << QStringLiteral("a=b; c # d");
    QTest::newRow("starts with hash") << QStringLiteral("#1 Main");
    QTest::newRow("starts with semicolon") << QStringLiteral(";x");
    QTest::newRow("quotes") << QStringLiteral("\"The\" 'Mill'");
    QTest::newRow("backslashes") << QStringLiteral("C:\\path\\ \\\\ end\\");
    QTest::newRow("comma") << QStringLiteral("Marrowby, NH");
    QTest::newRow("brackets") << QStringLiteral("[Vennamor]");
    QTest::newRow("at sign variant syntax") << QStringLiteral("@Invalid()");
    QTest::newRow("looks like a bool") << QStringLiteral("true");
    QTest::newRow("leading zeros") << QStringLiteral("04719");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("cyrillic") << QStringLiteral("Ульяна Петрова, ул. Ленина 5");
    QTest::newRow("emoji") << QStringLiteral("Home \U0001F3E0 sweet \U0001F600");
    QString longValue;
    for (int i = 0; i < 100000; ++i)
        longValue.append(QChar(u'a' + i % 26));
    QTest::newRow("100000 characters") << longValue;
}

void TestSettings::roundTrip()
{
    QFETCH(QString, value);
    QString file;
    {
        TestEnvironment writer;
        SettingsStore::Write(kApp, kSection, QStringLiteral("Text2"), value);
        QCOMPARE(SettingsStore::Read(kApp, kSection, QStringLiteral("Text2"), QStringLiteral("x")), value);
        file = QString::fromUtf8(ReadBytes(writer.settingsFile()).toBase64());
    }
    // A new start reads the bytes from disk, not from a cache of this process: put
    // them in a store at a path never opened before.
    TestEnvironment reader;
    QDir().mkpath(reader.configFolder());
    WriteBytes(reader.settingsFile(), QByteArray::fromBase64(file.toUtf8()));
    QCOMPARE(SettingsStore::Read(kApp, kSection, QStringLiteral("Text2"), QStringLiteral("x")), value);
    // And any other INI reader sees the same text.
    QSettings independent(reader.settingsFile(), QSettings::IniFormat);
    QCOMPARE(independent.value(QStringLiteral("Vennamor/Text2")).toString(), value);
}

void TestSettings::missingKeyGivesDefaultEmptyValueStaysEmpty()
{
    TestEnvironment env;
    // No file at all.
    QCOMPARE(SettingsStore::Read(kApp, kSection, QStringLiteral("Text1"), QStringLiteral("Karvento")),
             QStringLiteral("Karvento"));
    QVERIFY(!QFileInfo::exists(env.settingsFile()));  // reading made no file

    SettingsStore::Write(kApp, kSection, QStringLiteral("Text1"), QString());
    SettingsStore::Write(kApp, QStringLiteral("Other"), QStringLiteral("Text2"), QStringLiteral("x"));
    QCOMPARE(SettingsStore::Read(kApp, kSection, QStringLiteral("Text1"), QStringLiteral("Karvento")),
             QString());
    // A key of the same name in another section is no value of ours.
    QCOMPARE(SettingsStore::Read(kApp, kSection, QStringLiteral("Text2"), QStringLiteral("Elm")),
             QStringLiteral("Elm"));
    QCOMPARE(SettingsStore::Read(kApp, kSection, QStringLiteral("Text3"), QStringLiteral("Marrowby")),
             QStringLiteral("Marrowby"));
}

void TestSettings::unreadableStore_data()
{
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("damaged: section never closed")
        << false << QByteArray("[Vennamor\nText1=Ann\nText2=Elm\n");
    // As root every file is readable; a folder in the file's place is refused to
    // everybody.
    QTest::newRow("cannot be opened") << true << QByteArray();
}

void TestSettings::unreadableStore()
{
    QFETCH(bool, asFolder);
    QFETCH(QByteArray, content);
    TestEnvironment env;
    QDir().mkpath(env.configFolder());
    if (asFolder)
        QVERIFY(QDir().mkpath(env.settingsFile()));
    else
        WriteBytes(env.settingsFile(), content);

    // Every read fails, not only the first one that parsed the file.
    for (const QString& key : {QStringLiteral("Text1"), QStringLiteral("Text2"), QStringLiteral("Text1")}) {
        try {
            SettingsStore::Read(kApp, kSection, key, QStringLiteral("Karvento"));
            QFAIL(qPrintable(QStringLiteral("an unreadable store gave a value for ") + key));
        } catch (const AppError& error) {
            QVERIFY2(error.description().contains(env.settingsFile()), qPrintable(error.description()));
        }
    }
    if (!asFolder)
        QCOMPARE(ReadBytes(env.settingsFile()), content);  // reading left it alone
}

void TestSettings::failedWriteThrows()
{
    TestEnvironment env;
    // The configuration folder cannot be made: a file stands in its place.
    QDir(env.configFolder()).removeRecursively();
    WriteBytes(env.configFolder(), "not a folder");
    try {
        SettingsStore::Write(kApp, kSection, QStringLiteral("Text1"), QStringLiteral("Ann"));
        QFAIL("a write that cannot land reported success");
    } catch (const AppError& error) {
        QVERIFY2(error.description().contains(env.settingsFile()), qPrintable(error.description()));
    }
}

void TestSettings::damageLearntInAScopeIsForgottenAfterIt()
{
    TestEnvironment env;
    QDir().mkpath(env.configFolder());
    WriteBytes(env.settingsFile(), "[Vennamor\nText1=Ann\n");
    auto readFails = [] {
        try {
            SettingsStore::Read(kApp, kSection, QStringLiteral("Text1"), QStringLiteral("x"));
            return false;
        } catch (const AppError&) {
            return true;
        }
    };
    {
        const SettingsCacheScope scope;
        QVERIFY(readFails());
        QVERIFY(readFails());  // remembered: Qt tells of the damage only once
    }
    // Qt has parsed the unchanged file already and says nothing more of it: only the
    // store's memory made the second read fail, and the scope took that with it.
    QVERIFY(!readFails());
}

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestSettings)
#include "test_settings.moc"
