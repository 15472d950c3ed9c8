#include "skin/SkinPictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace keyvane::skin {

namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Some decoders hand back the decoded part of a cut-off file with the rest filled in grey; a picture like that
// would show as a broken button, so such files count as unreadable.
bool JpegIsComplete(const QByteArray& bytes)
{
    // The end-of-image marker must follow the last start-of-scan marker (0xFF is stuffed as FF 00 inside the
    // entropy-coded data, so FF D9 there is the real marker).
    const qsizetype lastScan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    const qsizetype end = bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    return lastScan >= 0 && end > lastScan;
}

bool PngIsComplete(const QByteArray& bytes)
{
    // The IEND chunk: its length (0), its type, and its CRC.
    return bytes.contains(QByteArrayView("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12));
}

// The pixel rows of an uncompressed bitmap must all be in the file; compressed ones are left to the decoder.
bool BmpIsComplete(const QByteArray& bytes)
{
    if (bytes.size() < 26)
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 pixelOffset = qFromLittleEndian<quint32>(data + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(data + 14);
    qint64 width = 0;
    qint64 height = 0;
    quint32 bitsPerPixel = 0;
    quint32 compression = 0;
    if (headerSize == 12) { // the old core header: 16-bit sizes
        width = qFromLittleEndian<quint16>(data + 18);
        height = qFromLittleEndian<quint16>(data + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(data + 24);
    } else {
        if (bytes.size() < 34)
            return false;
        width = qFromLittleEndian<qint32>(data + 18);
        height = qFromLittleEndian<qint32>(data + 22);
        bitsPerPixel = qFromLittleEndian<quint16>(data + 28);
        compression = qFromLittleEndian<quint32>(data + 30);
    }
    constexpr quint32 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return true;
    const qint64 stride = ((qAbs(width) * bitsPerPixel + 31) / 32) * 4;
    return static_cast<qint64>(pixelOffset) + stride * qAbs(height) <= bytes.size();
}

} // namespace

QImage SkinPictures::Get(const QString& path)
{
    if (path.isEmpty())
        return {};
    auto found = m_cache.constFind(path);
    if (found != m_cache.constEnd())
        return *found;
    QImage picture = Read(path);
    m_cache.insert(path, picture);
    return picture;
}

QImage SkinPictures::Read(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    QByteArray bytes = file.read(kMaxFileBytes);
    if (bytes.isEmpty())
        return {};

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return {};
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > kMaxSide || declared.height() > kMaxSide))
        return {};
    if (format == "jpeg" && !JpegIsComplete(bytes))
        return {};
    if (format == "png" && !PngIsComplete(bytes))
        return {};
    if (format == "bmp" && !BmpIsComplete(bytes))
        return {};

    QImage picture;
    if (!reader.read(&picture) || picture.isNull() || picture.width() > kMaxSide || picture.height() > kMaxSide)
        return {};
    // One pixel format for everything that is drawn, so painting never converts.
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
}

} // namespace keyvane::skin
