// Loading a skinned window the size of the main window: decoding its pictures and building the window's shape
// from its mask. Run on the offscreen platform; prints Google Benchmark's figures.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "skin/MaskRegion.h"
#include "skin/SkinPictures.h"
#include "skin/SkinnedDialog.h"

namespace {

// Every picture and mask is built at this size, so each benchmark works on an image as large as
// the main window.
constexpr int kWidth = 1100;
constexpr int kHeight = 480;

// A keyboard-like mask: a rounded body with a notch and round holes, so that rows have many runs.
QImage MainMask()
{
    // White marks pixels outside the window; the comparison benchmark below counts any pixel whose
    // RGB is not pure white as part of the shape.
    QImage mask(kWidth, kHeight, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter painter(&mask);
    // Without antialiasing every pixel stays pure black or white, so run edges are exact.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 4, kWidth - 8, kHeight - 8), 40, 40);
    painter.fillPath(body, Qt::black);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    // A 240-pixel white bar, centred, from the top down to y 30 cuts a notch through the body's
    // top edge, which starts at y 4.
    painter.drawRect(kWidth / 2 - 120, 0, 240, 30);
    // Holes of radius 3 on a 36 by 48 grid: 11 hole rows (y 60 to 420) of 22 holes (x 40 to 1048),
    // so a scanline through a hole row splits into about 23 runs.
    for (int y = 60; y < kHeight - 40; y += 36)
        for (int x = 40; x < kWidth - 40; x += 48)
            painter.drawEllipse(QPoint(x, y), 3, 3);
    return mask;
}

QImage MainBackground()
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, QColor(20, 22, 28));
    gradient.setColorAt(1, QColor(60, 64, 80));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(200, 200, 210));
    for (int y = 40; y < kHeight - 40; y += 36)
        for (int x = 20; x < kWidth - 60; x += 48)
            painter.drawRoundedRect(x, y, 42, 30, 4, 4);
    return picture;
}

struct Skin {
    QTemporaryDir dir;
    QString layout;
    QImage mask;

    Skin()
    {
        mask = MainMask();
        // The background goes out as JPEG for the decode benchmark; the mask goes out as BMP so
        // its pixels are saved exactly.
        MainBackground().save(dir.filePath("main.jpg"), "JPEG", 90);
        mask.save(dir.filePath("mask.bmp"), "BMP");
        layout = dir.filePath("Main.ini");
        QFile file(layout);
        file.open(QIODevice::WriteOnly);
        // The layout names both pictures relative to the temporary directory, next to the layout
        // file.
        file.write("[SCREEN]\nMain=main.jpg\nMask=mask.bmp\n");
    }
};

Skin& TheSkin()
{
    // Built once, on first use, so no benchmark times the drawing or the file writing; the
    // directory lives until exit.
    static Skin skin;
    return skin;
}

void RegionFromMainMask(benchmark::State& state)
{
    // The mask is copied before the loop, so the copy is not timed.
    const QImage mask = TheSkin().mask;
    for (auto _ : state) {
        QRegion region = keyvane::skin::RegionFromMask(mask);
        benchmark::DoNotOptimize(region);
    }
    // Computed once after the timed loop, this reports how many rectangles the finished region
    // holds.
    state.counters["rects"] = static_cast<double>(keyvane::skin::RegionFromMask(mask).rectCount());
}
BENCHMARK(RegionFromMainMask)->Unit(benchmark::kMillisecond);

// The same shape the slow way (one rectangle per run, united into the region one after another), for comparison.
void RegionByUnitingRuns(benchmark::State& state)
{
    const QImage mask = TheSkin().mask;
    for (auto _ : state) {
        QRegion region;
        for (int y = 0; y < mask.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            int x = 0;
            while (x < mask.width()) {
                // Only the RGB bits are compared, so the alpha byte never affects which pixels
                // count as outside.
                while (x < mask.width() && (row[x] & 0xFFFFFF) == 0xFFFFFF)
                    ++x;
                const int begin = x;
                while (x < mask.width() && (row[x] & 0xFFFFFF) != 0xFFFFFF)
                    ++x;
                if (x > begin)
                    region += QRect(begin, y, x - begin, 1);
            }
        }
        benchmark::DoNotOptimize(region);
    }
}
BENCHMARK(RegionByUnitingRuns)->Unit(benchmark::kMillisecond);

void ReadBackgroundJpeg(benchmark::State& state)
{
    const QString path = TheSkin().dir.filePath("main.jpg");
    for (auto _ : state) {
        QImage picture = keyvane::skin::SkinPictures::Read(path);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(ReadBackgroundJpeg)->Unit(benchmark::kMillisecond);

void LoadSkinnedWindow(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh dialog in each iteration makes every run parse the layout, decode the pictures
        // and build the shape again.
        keyvane::skin::SkinnedDialog dialog;
        dialog.SetLayoutFile(TheSkin().layout);
        dialog.LoadSkin();
        benchmark::DoNotOptimize(dialog.Shape());
    }
}
BENCHMARK(LoadSkinnedWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is only the default, so runs need no display and an explicit setting still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object exists before any benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
