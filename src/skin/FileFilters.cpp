/*
 * Builds the profile dialogs' filter from two language-file texts, cleaned so they cannot break
 * Qt's filter syntax.
 */
#include "skin/FileFilters.h"

#include "i18n/TextKeys.h"

namespace keyvane::skin {
namespace {

QString Description(const i18n::TextSource& texts, std::string_view key, const char* english)
{
    const std::string text = texts.Text(key);
    // The missing-text marker counts as empty, so it leads to the English fallback.
    QString description = text == i18n::kMissingText ? QString() : QString::fromStdString(text);
    // "Profiles (all); x" becomes "Profiles all x"; simplified() then collapses the spaces left
    // behind.
    description.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char(';'));
    description = description.simplified();
    // A text that is empty after cleaning also falls back to the English one.
    return description.isEmpty() ? QString::fromLatin1(english) : description;
}

} // namespace

QString ProfileFileFilter(const i18n::TextSource& texts)
{
    return QStringLiteral("%1 (*.%2);;%3 (*)")
        .arg(Description(texts, i18n::keys::kFileFilterProfiles, "Keyvane profiles"),
             QString::fromLatin1(kProfileFileSuffix), Description(texts, i18n::keys::kFileFilterAll, "All files"));
}

} // namespace keyvane::skin
