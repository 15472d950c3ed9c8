/*
 * Checks in order the skin folder, the layout file, the background it names and the optional mask,
 * and returns the first problem as one sentence, or an empty string when all pass; pictures go
 * through the same path lookup and decoding the window uses.
 */
#include "skin/SkinCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "skin/SkinLayout.h"
#include "skin/SkinPictures.h"

namespace keyvane::skin {

namespace {

// Empty when the picture is usable; a missing file and one that fails to decode get separate
// sentences, with `role` saying which picture it is.
QString pictureProblem(const SkinLayout& layout, const QString& name, const char* role)
{
    const QString path = layout.PicturePath(name);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The %1 picture %2 is missing from the skin folder %3.")
            .arg(QLatin1String(role), info.fileName(), QDir::toNativeSeparators(layout.Folder()));
    if (SkinPictures::Read(path).isNull())
        return QStringLiteral("The %1 picture %2 in the skin folder %3 is damaged or cannot be read.")
            .arg(QLatin1String(role), info.fileName(), QDir::toNativeSeparators(layout.Folder()));
    return {};
}

} // namespace

QString CheckSkin(const QString& layoutFile)
{
    const QFileInfo file(layoutFile);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    if (!file.dir().exists())
        return QStringLiteral("The skin folder %1 does not exist.").arg(folder);
    if (!file.exists())
        return QStringLiteral("The layout file %1 is missing from the skin folder %2.").arg(file.fileName(), folder);
    // Opened only to prove it can be read: SkinLayout treats an unreadable file as one without
    // keys, which would otherwise be reported as a damaged layout.
    QFile probe(layoutFile);
    if (!file.isFile() || !probe.open(QIODevice::ReadOnly))
        return QStringLiteral("The layout file %1 in the skin folder %2 cannot be read.").arg(file.fileName(), folder);
    probe.close();

    const SkinLayout layout(layoutFile);
    const QString background = layout.Screen("Main");
    // A layout that failed to load and one without SCREEN/Main get the same message.
    if (!layout.IsLoaded() || background.isEmpty())
        return QStringLiteral("The layout file %1 in the skin folder %2 is damaged: it names no background picture.")
            .arg(file.fileName(), folder);
    if (QString problem = pictureProblem(layout, background, "background"); !problem.isEmpty())
        return problem;
    const QString mask = layout.Screen("Mask");
    // Without a mask the window stays rectangular, so only a named mask is checked.
    if (!mask.isEmpty()) {
        if (QString problem = pictureProblem(layout, mask, "mask"); !problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace keyvane::skin
