#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>

namespace keyvane::skin {

// The shape a mask picture gives a window: every pixel that is exactly white (0xFFFFFF, alpha ignored) lies
// outside, every other pixel inside. Only the part of the mask within `limit` counts (all of it when `limit` is
// not valid), so a mask larger than its window is cut to the window, and a smaller one leaves the rest of the
// window outside. A null mask gives an empty region.
//
// Runs of inside pixels are collected row by row and rows with the same runs are joined into one band, which is
// the banded form QRegion keeps, so the region is built in one pass over the pixels.
QRegion RegionFromMask(const QImage& mask, QSize limit = QSize());

} // namespace keyvane::skin
