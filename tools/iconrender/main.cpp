// keyvane-iconrender: renders the application icon from its SVG into the PNG sizes menus and panels use.
//   keyvane-iconrender <icon.svg> <icon theme folder> <size>...   writes <folder>/<size>x<size>/apps/<name>.png

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // The arguments are the program name, the SVG file, the theme folder and at least one size.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: keyvane-iconrender <icon.svg> <icon theme folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "keyvane-iconrender: %s is no SVG picture\n", qPrintable(args.at(1)));
        return 1;
    }
    // completeBaseName drops only the last suffix: "keyvane.svg" becomes "keyvane.png" and
    // "a.b.svg" becomes "a.b.png".
    const QString name = QFileInfo(args.at(1)).completeBaseName() + QStringLiteral(".png");
    for (const QString& sizeText : args.mid(3)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        // Sizes are checked one at a time, so a bad size stops the run after the sizes before it
        // have already been written.
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "keyvane-iconrender: %s is no icon size\n", qPrintable(sizeText));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared to transparent before painting.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own scope so that painting has ended before the image is
            // saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // For example, size 48 gives FOLDER/48x48/apps; mkpath also succeeds when the folder
        // already exists.
        const QString folder = args.at(2) + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "keyvane-iconrender: could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
