// keyvane-skingen: writes the program's skin folder (layout files and pictures) from one description.
//   keyvane-skingen <folder> [--preview <folder for preview_*.png>]

#include "skingen/SkinDescription.h"
#include "skingen/SkinPreview.h"
#include "skingen/SkinWriter.h"

#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    // The application object comes first because drawing text with QPainter, as the previews do,
    // needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // Only two forms are accepted: a skin folder alone, or a skin folder followed by --preview and
    // its folder; any other count, or a third argument other than --preview, exits with code 2.
    const bool preview = args.size() == 4 && args.at(2) == QLatin1String("--preview");
    if (args.size() != 2 && !preview) {
        std::fprintf(stderr, "usage: keyvane-skingen <skin folder> [--preview <folder>]\n");
        return 2;
    }
    try {
        const keyvane::skingen::SkinDescription skins = keyvane::skingen::DescribeSkins();
        // Files that fail are reported one by one, and the run still goes on to the previews.
        const QStringList failed = keyvane::skingen::WriteSkinFolder(skins, args.at(1));
        for (const QString& file : failed)
            std::fprintf(stderr, "keyvane-skingen: could not write %s\n", qPrintable(file));
        // The previews are read back from the skin folder just written, so they show the files as
        // written.
        if (preview && !keyvane::skingen::WritePreviews(skins, args.at(1), args.at(3))) {
            std::fprintf(stderr, "keyvane-skingen: could not write the previews\n");
            return 1;
        }
        // Exit code 1 when any skin file failed, 0 otherwise.
        return failed.isEmpty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keyvane-skingen: %s\n", e.what());
        return 1;
    }
}
