// The keyboard window with the lighting preview running, for measuring what the preview costs on a real display.
//
//   bench_PreviewWindow [--mode N] [--colourful 0|1] [--direction 0|255] [--seconds S] [--warmup S]
//                       [--skins FOLDER] [--grab FILE.png]
//
// Lays the window out from Skins/Main.ini of the build with every key, G-key and Fn button cut from the window
// pictures, shows it, starts the preview and, after the warm-up, prints this process's processor time (from
// /proc/self/stat) over the measured seconds as a share of one core, the frames and button draws, and the
// resident and private memory (from /proc/self/smaps_rollup). --grab saves the window as the display shows it
// after the warm-up.

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "lighting/LightingState.h"
#include "model/KeyButtons.h"
#include "model/SkinControls.h"
#include "skin/ImageButton.h"
#include "skin/SkinnedDialog.h"
#include "view/ButtonLights.h"
#include "view/LightingPreview.h"

namespace {

using keyvane::skin::ImageButton;

struct Options {
    // Defaults when a flag is absent: mode 1, colourful, direction 255, and 60 s measured after a
    // 3 s warm-up with the build's skins; an empty grab means no screenshot.
    int mode = 1;
    int colourful = 1;
    int direction = 255;
    double seconds = 60;
    double warmup = 3;
    QString skins = QStringLiteral(KEYVANE_BIN_DIR "/Skins");
    QString grab;
};

bool parse(int argc, char** argv, Options& options)
{
    // Arguments are read in name-value pairs; an unknown name returns false, while atoi and atof
    // quietly give 0 for text that is not a number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--mode")
            options.mode = std::atoi(value);
        else if (name == "--colourful")
            options.colourful = std::atoi(value);
        else if (name == "--direction")
            options.direction = std::atoi(value);
        else if (name == "--seconds")
            options.seconds = std::atof(value);
        else if (name == "--warmup")
            options.warmup = std::atof(value);
        else if (name == "--skins")
            options.skins = QString::fromLocal8Bit(value);
        else if (name == "--grab")
            options.grab = QString::fromLocal8Bit(value);
        else
            return false;
    }
    // True only when the argument count, with the program name, is odd, so no flag is left without
    // a value; "--mode" alone gives argc 2 and false.
    return argc % 2 == 1;
}

// utime + stime of this process, in clock ticks (fields 14 and 15 of /proc/self/stat).
long long processorTicks()
{
    // The result is in clock ticks, and the caller divides by _SC_CLK_TCK; -1 comes back when no
    // ')' is found.
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in field 2 may hold spaces; the fields after it follow its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // n starts at 3 because the first token after ") " is field 3, and reading stops after field
    // 15.
    for (int n = 3; n <= 15 && rest >> field; ++n) {
        if (n == 14)
            utime = std::atoll(field.c_str());
        if (n == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// The kB figures of /proc/self/smaps_rollup.
std::map<std::string, long long> memoryFigures()
{
    // Every line holding both a colon and "kB" is kept, keyed by the text before the colon; atoll
    // skips the spaces after it and stops at " kB".
    std::map<std::string, long long> figures;
    std::ifstream file("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.find("kB") == std::string::npos)
            continue;
        figures[line.substr(0, colon)] = std::atoll(line.c_str() + colon + 1);
    }
    return figures;
}

// The window lays itself out from Main.ini and adds one ImageButton for each entry of
// KeyButtonTable, each G-key and Fn, keyed by control id in buttons.
class Window : public keyvane::skin::SkinnedDialog {
public:
    std::map<int, ImageButton*> buttons;

    explicit Window(const QString& skins)
    {
        SetLayoutFile(skins + QStringLiteral("/Main.ini"));
        LoadSkin();
        const QImage normal = SkinPicture(QStringLiteral("main_normal.jpg"));
        const QImage over = SkinPicture(QStringLiteral("main_over.jpg"));
        const QImage down = SkinPicture(QStringLiteral("main_down.jpg"));
        const QImage disable = SkinPicture(QStringLiteral("main_disable.jpg"));
        // The normal picture fills both the first and the fourth place of StatePictures.
        const keyvane::skin::StatePictures pictures{normal, over, down, normal, disable};
        namespace ids = keyvane::model::main_window;
        for (const keyvane::model::KeyButton& key : keyvane::model::KeyButtonTable())
            add(key.control, keyvane::model::KeyLayoutKey(key.key), pictures);
        // G-key layout keys count from 1, so index 0 maps to GKeyLayoutKey(1).
        for (std::size_t g = 0; g < ids::kGKeys.size(); ++g)
            add(ids::kGKeys[g], keyvane::model::GKeyLayoutKey(static_cast<int>(g + 1)), pictures);
        add(ids::kFn, std::string(ids::kFnKey), pictures);
    }

    // Returns null for a control id with no button.
    ImageButton* Button(int control) const
    {
        auto found = buttons.find(control);
        return found == buttons.end() ? nullptr : found->second;
    }

private:
    void add(int control, const std::string& key, const keyvane::skin::StatePictures& pictures)
    {
        // Each button has the window as its Qt parent, so it is deleted with the window; a
        // repeated control id would replace the earlier map entry.
        auto* button = new ImageButton(this);
        button->setObjectName(QString::fromStdString(key));
        PlaceAndSkin(button, key, pictures);
        buttons[control] = button;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--mode N] [--colourful 0|1] [--direction 0|255] [--seconds S] "
                     "[--warmup S] [--skins FOLDER] [--grab FILE.png]\n",
                     argv[0]);
        // Bad arguments exit with 2, and a preview that fails to start exits with 1.
        return 2;
    }

    Window window(options.skins);
    keyvane::lighting::LightingState state;
    state.mode = options.mode;
    state.colourful = static_cast<std::uint8_t>(options.colourful);
    // Casts to uint8_t wrap out-of-range values; --direction 256, for example, gives 0.
    state.direction = static_cast<std::uint8_t>(options.direction);
    state.colour = keyvane::lighting::MakeColour(255, 120, 0);
    state.lightingView = true;
    // The lambda holds window by reference; window is declared before lights and preview, so it is
    // destroyed after them.
    keyvane::view::ButtonLights lights([&window](int control) { return window.Button(control); });
    keyvane::view::LightingPreview preview(window, lights, state);
    window.show();
    if (!preview.Start()) {
        std::fprintf(stderr, "the preview did not start\n");
        return 1;
    }

    long long startTicks = 0;
    std::uint64_t startFrames = 0;
    std::uint64_t startDraws = 0;
    QElapsedTimer clock;
    // Nested single-shot timers: the first fires after the warm-up, takes the grab and the
    // baselines, then arms the second for the measured seconds, which prints and quits. Converting
    // seconds to int milliseconds truncates, so 0.0015 s becomes 1 ms.
    QTimer::singleShot(static_cast<int>(options.warmup * 1000), &app, [&] {
        if (!options.grab.isEmpty()) {
            // The grab happens before the baselines are read, so its cost falls in the warm-up
            // rather than in the measured figures.
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            if (!shot.save(options.grab))
                std::fprintf(stderr, "could not save %s\n", qPrintable(options.grab));
        }
        startTicks = processorTicks();
        startFrames = preview.FramesDrawn();
        startDraws = preview.ButtonsDrawn();
        clock.start();
        QTimer::singleShot(static_cast<int>(options.seconds * 1000), &app, [&] {
            const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
            // Share = ticks / ticks per second / elapsed × 100; for example, 150 ticks at 100 per
            // second over 60 s is 2.5 %.
            const double cpu = static_cast<double>(processorTicks() - startTicks) /
                               static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed * 100.0;
            const auto frames = preview.FramesDrawn() - startFrames;
            const auto draws = preview.ButtonsDrawn() - startDraws;
            const auto memory = memoryFigures();
            // Yields -1 for a figure that smaps_rollup lacks.
            auto kB = [&memory](const char* name) {
                auto found = memory.find(name);
                return found == memory.end() ? -1LL : found->second;
            };
            // Draws per frame are shown as 0 when no frame was drawn, which avoids dividing by
            // zero.
            std::printf("mode %d colourful %d: %.1f s, %llu frames (%.1f/s), %.1f button draws per frame\n",
                        options.mode, options.colourful, elapsed, static_cast<unsigned long long>(frames),
                        static_cast<double>(frames) / elapsed,
                        frames ? static_cast<double>(draws) / static_cast<double>(frames) : 0.0);
            std::printf("processor: %.2f %% of one core\n", cpu);
            std::printf("memory: RSS %.1f MB, private %.1f MB (clean %lld kB, dirty %lld kB), PSS %.1f MB\n",
                        static_cast<double>(kB("Rss")) / 1024.0,
                        static_cast<double>(kB("Private_Clean") + kB("Private_Dirty")) / 1024.0, kB("Private_Clean"),
                        kB("Private_Dirty"), static_cast<double>(kB("Pss")) / 1024.0);
            // stdout is flushed before quitting, since it may be a pipe or file and so
            // block-buffered.
            std::fflush(stdout);
            app.quit();
        });
    });
    // The event loop runs the preview until the second timer calls quit.
    return app.exec();
}
