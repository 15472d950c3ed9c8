#include "skin/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace keyvane::skin {
namespace {

// The language of Qt's catalogues for a language identifier (primary language in the low ten bits).
QLocale::Language QtLanguage(std::uint32_t languageId)
{
    switch (languageId & 0x3FF) {
    case 0x0A:
        return QLocale::Spanish;
    default:
        return QLocale::English;
    }
}

} // namespace

bool InstallQtTranslations(QCoreApplication& app, std::uint32_t languageId, const QString& folder)
{
    // One translator, owned by the application, replaced on every call.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    const QLocale::Language language = QtLanguage(languageId);
    if (language == QLocale::English)
        return false;
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(&app);
    // qtbase_<lang>.qm holds the widgets' texts; qt_<lang>.qm is the meta catalogue that also loads it.
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), where) &&
        !translator->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"), where)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace keyvane::skin
