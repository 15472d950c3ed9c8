/*
 * Turns a mask picture into a QRegion. Each row is split into runs of non-white pixels, and
 * consecutive rows with identical runs are merged into one band of rectangles.
 */
#include "skin/MaskRegion.h"

#include <QList>
#include <QRect>

#include <algorithm>
#include <vector>

namespace keyvane::skin {

namespace {

constexpr QRgb kTransparent = 0xFFFFFF;

// The runs of inside pixels of one row, as pairs [begin, end).
void RowRuns(const QRgb* row, int width, std::vector<int>& runs)
{
    runs.clear();
    int x = 0;
    while (x < width) {
        // Only the colour bits are compared, so alpha has no effect. Example: a row white, black,
        // black, white, black, white gives runs {1,3,4,5}.
        while (x < width && (row[x] & 0xFFFFFF) == kTransparent)
            ++x;
        if (x >= width)
            break;
        const int begin = x;
        while (x < width && (row[x] & 0xFFFFFF) != kTransparent)
            ++x;
        runs.push_back(begin);
        runs.push_back(x);
    }
}

} // namespace

QRegion RegionFromMask(const QImage& mask, QSize limit)
{
    if (mask.isNull())
        return {};
    int width = mask.width();
    int height = mask.height();
    if (limit.isValid()) {
        width = std::min(width, limit.width());
        height = std::min(height, limit.height());
    }
    if (width <= 0 || height <= 0)
        return {};
    // Scan lines are read as QRgb words, so any other format is first converted to 32-bit ARGB.
    const QImage pixels = mask.format() == QImage::Format_RGB32 || mask.format() == QImage::Format_ARGB32
                              ? mask
                              : mask.convertToFormat(QImage::Format_ARGB32);

    QList<QRect> rects;
    std::vector<int> band; // runs of the band being collected
    std::vector<int> row;
    int bandTop = 0;
    auto closeBand = [&](int bandBottom) {
        for (std::size_t i = 0; i + 1 < band.size(); i += 2)
            rects.append(QRect(band[i], bandTop, band[i + 1] - band[i], bandBottom - bandTop));
    };
    for (int y = 0; y < height; ++y) {
        RowRuns(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), width, row);
        // A row equal to the current band extends it; otherwise the band is closed at this row,
        // giving rectangles of height y − bandTop. At y = 0 the band is still empty, so closing it
        // adds nothing.
        if (y > 0 && row == band)
            continue;
        closeBand(y);
        band.swap(row);
        bandTop = y;
    }
    closeBand(height);

    QRegion region;
    if (!rects.isEmpty())
        region.setRects(rects.constData(), static_cast<int>(rects.size()));
    return region;
}

} // namespace keyvane::skin
