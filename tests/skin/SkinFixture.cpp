/*
 * Gives each test its own temporary folder, deleted with the fixture, and writes files into it by
 * name. Any write failure ends the run through qFatal. The static builders make RGB32 pictures to
 * write or to compare against.
 */
#include "SkinFixture.h"

#include <QFile>
#include <QFileInfo>

SkinFixture::SkinFixture()
{
    m_dir.setAutoRemove(true);
}

QString SkinFixture::Path(const QString& name) const
{
    return m_dir.filePath(name);
}

QString SkinFixture::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(Path(name));
    // A short write also counts as a failure, so no test ever reads a half-written file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(name));
    return file.fileName();
}

QString SkinFixture::WritePicture(const QString& name, const QImage& picture) const
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    // Qt's writer is named "JPEG", not "JPG", so that suffix is mapped. Any other suffix, such as
    // bmp or png, is upper-cased as it stands.
    const QByteArray format = suffix == QLatin1String("jpg") ? QByteArray("JPEG") : suffix.toUpper().toLatin1();
    if (!picture.save(Path(name), format.constData(), 100))
        qFatal("cannot write picture %s", qPrintable(name));
    return Path(name);
}

QImage SkinFixture::Coordinates(int width, int height, int tag)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, tag & 0xFF));
    return picture;
}

QImage SkinFixture::Plain(int width, int height, QRgb colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}
