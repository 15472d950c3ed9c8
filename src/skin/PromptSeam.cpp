/*
 * Decides whether an unanswered modal window is fatal. A value given to SetStrict overrides;
 * otherwise strictness holds only on the offscreen platform.
 */
#include "skin/PromptSeam.h"

#include <QGuiApplication>

#include <optional>

namespace keyvane::skin {

namespace {
std::optional<bool> g_strict;
}

bool PromptSeam::IsStrict()
{
    if (g_strict)
        return *g_strict;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void PromptSeam::SetStrict(bool strict)
{
    g_strict = strict;
}

void PromptSeam::FailUnanswered(const QString& what)
{
    qFatal("Unanswered modal window (queue an answer first): %s", qPrintable(what));
}

} // namespace keyvane::skin
