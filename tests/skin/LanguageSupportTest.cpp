// What follows the chosen language outside the language files: the help page, Qt's own dialog texts and the
// profile-file filter.

#include "TestPaths.h"
#include "i18n/Language.h"
#include "i18n/LanguageFile.h"
#include "skin/FileFilters.h"
#include "skin/HelpPage.h"
#include "skin/QtTranslations.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <map>

using namespace keyvane;

namespace {

// A TextSource backed by a map: a key found in the map gives its text, and any other key gives
// i18n::kMissingText. A test leaves a text out by simply not inserting it, and the section
// argument is ignored.
class Texts : public i18n::TextSource {
public:
    std::map<std::string, std::string, std::less<>> texts;
    std::string Lookup(i18n::TextSection, std::string_view key) const override
    {
        auto found = texts.find(key);
        return found == texts.end() ? std::string(i18n::kMissingText) : found->second;
    }
};

// Resolves a name below the data folder of TestSourceDir(), e.g. "Lang0409.ini" becomes <source
// dir>/data/Lang0409.ini.
std::filesystem::path SourceData(const char* name)
{
    return std::filesystem::path(keyvane::TestSourceDir()) / "data" / name;
}

// Returns the whole file decoded as UTF-8, or an empty string when it cannot be opened. Callers
// check for an empty result, so a missing file fails their QVERIFY instead of quietly matching
// nothing.
QString ReadAll(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Builds a temporary Cancel-only button box and returns its label. Qt takes that label from
// whichever translator is installed at that moment, so this shows which Qt catalogue is active.
QString CancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

class LanguageSupportTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. Reinstalling the US English translations removes any Spanish
    // catalogue a test left on the application, so the next test starts with English Cancel text.
    void cleanup() { skin::InstallQtTranslations(*QCoreApplication::instance(), i18n::kLanguageEnglishUs); }

    // Each row sets up index.html, plus index_es.html as a file or a folder, and names the page
    // HelpPage must pick for the language number; the row names give the language each number is
    // taken for.
    void helpPageOfTheLanguage_data()
    {
        QTest::addColumn<bool>("spanishPage");     // index_es.html is a file
        QTest::addColumn<bool>("spanishIsFolder"); // index_es.html is a folder
        QTest::addColumn<uint>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Spanish with its page") << true << false << 3082u << "index_es.html";
        QTest::newRow("another Spanish territory (es_AR)") << true << false << 11274u << "index_es.html";
        QTest::newRow("English even with a Spanish page") << true << false << 1033u << "index.html";
        QTest::newRow("English of another territory") << true << false << 2057u << "index.html";
        QTest::newRow("Spanish page missing falls back") << false << false << 3082u << "index.html";
        QTest::newRow("a folder is no page") << false << true << 3082u << "index.html";
        QTest::newRow("language without a page") << true << false << 1031u << "index.html";
        QTest::newRow("no language") << true << false << 0u << "index.html";
    }

    void helpPageOfTheLanguage()
    {
        QFETCH(bool, spanishPage);
        QFETCH(bool, spanishIsFolder);
        QFETCH(uint, language);
        QFETCH(QString, expected);
        // A fresh temporary folder for each row keeps one row's files from affecting the next.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path folder = dir.path().toStdString();
        // index.html always exists, so every fallback row has a page to land on.
        std::ofstream(folder / "index.html") << "en";
        if (spanishPage)
            std::ofstream(folder / "index_es.html") << "es";
        if (spanishIsFolder)
            std::filesystem::create_directory(folder / "index_es.html");
        // The expected value is built from the same folder, so whole paths are compared, e.g.
        // folder/index_es.html in the first row.
        QCOMPARE(skin::HelpPage(folder, language), folder / expected.toStdString());
    }

    // The shipped pages say the same in both languages: the same sections, in the same order, and each one
    // names the program's controls the way that language's file does.
    void shippedHelpPagesMatch()
    {
        const QString english = ReadAll(SourceData("Help/index.html"));
        const QString spanish = ReadAll(SourceData("Help/index_es.html"));
        QVERIFY(!english.isEmpty());
        QVERIFY(!spanish.isEmpty());
        QVERIFY(english.contains(QLatin1String("<html lang=\"en\">")));
        QVERIFY(spanish.contains(QLatin1String("<html lang=\"es\">")));
        // Sections are identified by the id of each h2 heading. The captured ids, kept in page
        // order, form a list, so comparing two lists checks both which sections exist and their
        // order.
        const QRegularExpression section(QStringLiteral("<h2 id=\"([a-z-]+)\">"));
        const auto sections = [&section](const QString& page) {
            QStringList ids;
            for (auto it = section.globalMatch(page); it.hasNext();)
                ids << it.next().captured(1);
            return ids;
        };
        // Requiring at least six sections keeps the comparison from passing when the pattern
        // matches nothing in either page.
        QVERIFY(sections(english).size() >= 6);
        QCOMPARE(sections(spanish), sections(english));
        // Button names quoted by the pages are the ones the window shows.
        const i18n::LanguageFile en(SourceData("Lang0409.ini"));
        const i18n::LanguageFile es(SourceData("Lang0C0A.ini"));
        // Each key's text is looked up in the matching language file and must appear verbatim in
        // that language's page. Any "..." is removed first, since only the name without it is
        // searched for.
        for (const char* key : {"PROFILE_APPLY", "PROFILE_DEFAULT", "MENU_1", "MENU_2", "MAIN_SWITCH_COLOR_TEXT"}) {
            QVERIFY2(english.contains(QString::fromStdString(en.Text(key)).remove(QStringLiteral("..."))), key);
            QVERIFY2(spanish.contains(QString::fromStdString(es.Text(key)).remove(QStringLiteral("..."))), key);
        }
    }

    // Spanish makes Qt's own buttons Spanish; going back to English restores them.
    void qtDialogTextsFollowTheLanguage()
    {
        // The test needs Qt's installed Spanish catalogue. When qtbase_es.qm is absent from Qt's
        // translations folder, QVERIFY2 names the package to install.
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        QVERIFY2(QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_es.qm"))),
                 "Qt's Spanish catalogue is missing (package qt6-translations-l10n)");
        QCOMPARE(CancelText(), QStringLiteral("Cancel"));
        // A true result means a catalogue was loaded. Both the Cancel label and a QFileDialog
        // string change, so widgets and translate() both use the new translator.
        QVERIFY(skin::InstallQtTranslations(*QCoreApplication::instance(), i18n::kLanguageSpanish));
        QCOMPARE(CancelText(), QStringLiteral("Cancelar"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Guardar como"));
        // a second call replaces the first translator rather than stacking another
        QVERIFY(skin::InstallQtTranslations(*QCoreApplication::instance(), i18n::kLanguageSpanish));
        // Switching to English returns false, yet the Spanish translator is gone, because Cancel
        // reads English again.
        QVERIFY(!skin::InstallQtTranslations(*QCoreApplication::instance(), i18n::kLanguageEnglishUs));
        QCOMPARE(CancelText(), QStringLiteral("Cancel"));
    }

    void qtDialogTextsStayEnglishWithoutCatalogues()
    {
        QTemporaryDir empty;
        // The third argument points the lookup at an empty folder, so no catalogue is found. The
        // call reports false and the English texts stay in place.
        QVERIFY(!skin::InstallQtTranslations(*QCoreApplication::instance(), i18n::kLanguageSpanish, empty.path()));
        QCOMPARE(CancelText(), QStringLiteral("Cancel"));
    }

    // A null QString in a row means the key is not put into the map at all, so its lookup yields
    // kMissingText and the English default is used.
    void profileFileFilter_data()
    {
        QTest::addColumn<QString>("profiles");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no texts: English") << QString() << QString() << "Keyvane profiles (*.kvp);;All files (*)";
        QTest::newRow("language texts") << "Perfiles de Keyvane"
                                        << "Todos los archivos"
                                        << "Perfiles de Keyvane (*.kvp);;Todos los archivos (*)";
        // Brackets and semicolons are stripped from a text, and the text is trimmed, before the
        // pattern is appended. For example, "Profiles (*.txt);;Evil" keeps only "Profiles
        // *.txtEvil" and "All ( )" becomes "All", so a text can add neither a pattern nor an
        // entry.
        QTest::newRow("brackets and ;; cannot break the filter") << "Profiles (*.txt);;Evil"
                                                                 << "All ( )"
                                                                 << "Profiles *.txtEvil (*.kvp);;All (*)";
        // A text that is empty after stripping and trimming, such as "  " or "()", counts as
        // missing, and English is used.
        QTest::newRow("an empty text: English") << "  "
                                                << "()"
                                                << "Keyvane profiles (*.kvp);;All files (*)";
    }

    void profileFileFilter()
    {
        QFETCH(QString, profiles);
        QFETCH(QString, all);
        QFETCH(QString, expected);
        Texts texts;
        // The check is isNull, not isEmpty, so the whitespace row still inserts its text.
        if (!profiles.isNull())
            texts.texts["FILE_FILTER_PROFILES"] = profiles.toStdString();
        if (!all.isNull())
            texts.texts["FILE_FILTER_ALL"] = all.toStdString();
        QCOMPARE(skin::ProfileFileFilter(texts), expected);
    }

    // The shipped English and Spanish files must carry both filter texts, giving exactly the
    // strings the earlier rows expect.
    void shippedLanguagesGiveTheirFilter()
    {
        QCOMPARE(skin::ProfileFileFilter(i18n::LanguageFile(SourceData("Lang0409.ini"))),
                 QStringLiteral("Keyvane profiles (*.kvp);;All files (*)"));
        QCOMPARE(skin::ProfileFileFilter(i18n::LanguageFile(SourceData("Lang0C0A.ini"))),
                 QStringLiteral("Perfiles de Keyvane (*.kvp);;Todos los archivos (*)"));
    }
};

QTEST_MAIN(LanguageSupportTest)
#include "LanguageSupportTest.moc"
