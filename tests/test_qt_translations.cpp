// Qt's own texts in the user's language, the program's own as they are.

#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

namespace vennamor {

namespace {

// Takes back every translator installed: each is a child of the application.
void RemoveTranslations()
{
    // Deleting is enough to undo an installation, since a QTranslator's destructor takes it out of
    // the application. The list is a separate one, so the deletions don't disturb the walk.
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
}

// Builds a new box on each call, so the caption is looked up with the translators installed at
// that moment; install first, then call.
QString StandardButtonText(QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

}  // namespace

// Translators act on the whole application, so cleanup() drops them after every test function and
// data row. Without it a German row would leak into the next one, and the test that expects no
// translator would fail.
class TestQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RemoveTranslations(); }
    void qtTextsFollowTheLocale_data();
    void qtTextsFollowTheLocale();
    void programTextsStayAsTheyAre();
    void missingCatalogueChangesNothing();
};

// The locale as given, never the system's: the test needs no generated locale.
void TestQtTranslations::qtTextsFollowTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("loaded");  // the catalogue's file name; empty: none
    QTest::addColumn<QString>("cancel");  // Qt's own caption of a Cancel button
    QTest::newRow("German") << "de_DE"
                            << "qt_de.qm"
                            << "Abbrechen";
    // The country is dropped in the search: de_AT ends at qt_de.qm.
    QTest::newRow("Austrian German, by its language") << "de_AT"
                                                      << "qt_de.qm"
                                                      << "Abbrechen";
    QTest::newRow("French") << "fr_FR"
                            << "qt_fr.qm"
                            << "Annuler";
    // Nothing is to be loaded here, so the button keeps the English source text.
    QTest::newRow("POSIX") << "C"
                           << ""
                           << "Cancel";
}

void TestQtTranslations::qtTextsFollowTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, loaded);
    QFETCH(QString, cancel);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Checked first, so an absent catalogue fails with the package to install and not with a bare
    // mismatch of names. The POSIX row names no file and skips this.
    if (!loaded.isEmpty() && !QFileInfo::exists(folder + QLatin1Char('/') + loaded))
        QFAIL(qPrintable(QStringLiteral("%1 is missing in %2 (Debian package qt6-translations-l10n; run "
                                        "scripts/install-deps.sh)")
                             .arg(loaded, folder)));

    const QString file = InstallQtTranslations(QLocale(locale));

    // An empty result has an empty file name, which matches the POSIX row.
    QCOMPARE(QFileInfo(file).fileName(), loaded);
    QCOMPARE(StandardButtonText(QDialogButtonBox::Cancel), cancel);
}

// Qt's catalogue knows "Help" too; the main window's button keeps the program's word.
void TestQtTranslations::programTextsStayAsTheyAre()
{
    TestEnvironment env;
    QVERIFY(!InstallQtTranslations(QLocale(QStringLiteral("de_DE"))).isEmpty());
    // Shows that the German catalogue is in effect and translates this very word; otherwise the
    // "Help" expected below would prove nothing.
    QCOMPARE(StandardButtonText(QDialogButtonBox::Help), QStringLiteral("Hilfe"));

    // Built after the installation, so its captions are set with the German texts available.
    MainWindow form;
    QStringList captions;
    for (const QPushButton* button : form.findChildren<QPushButton*>())
        captions << button->text();
    for (const QGroupBox* frame : form.findChildren<QGroupBox*>())
        captions << frame->title();
    // Sorted so that the order of the child widgets doesn't matter; the expected list must be in
    // sorted order too.
    captions.sort();
    QCOMPARE(captions, (QStringList{"Address", "City", "Help", "Load Sample/Example Data", "Name",
                                    "Start Creating Template", "State", "Zip Code"}));
}

void TestQtTranslations::missingCatalogueChangesNothing()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QCOMPARE(InstallQtTranslations(QLocale(QStringLiteral("de_DE")), empty.path()), QString());
    // A translator whose loading failed must not stay behind as a child.
    QVERIFY(QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty());
    QCOMPARE(StandardButtonText(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestQtTranslations)
#include "test_qt_translations.moc"
