// The key-setting and macro editor: opening it for a key with a library of 100 macros (first opening with the
// pictures decoded, and later openings) up to the shown dialog, and recording 4000 steps through the program's
// key events, with the longest single step as a counter. Run on the offscreen platform against the skins the
// build paints.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "editor/CompositeEditor.h"
#include "i18n/Prompts.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "model/MacroRecord.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"

namespace {

using namespace keyvane;

class KeyNames : public i18n::TextSource {
public:
    // Returns the key itself, so every lookup yields its key name.
    std::string Lookup(i18n::TextSection, std::string_view key) const override { return std::string(key); }
};

class NoPrompts : public i18n::Prompts {
public:
    void Show(std::string_view, const std::vector<std::string>&) override {}
    bool Ask(std::string_view, const std::vector<std::string>&) override { return false; }
};

// Member order matters: home comes before paths because the lambda reads it, and paths comes
// before settings, which is built from it.
struct World {
    std::string home = "/tmp/keyvane-bench-editor";
    storage::PathTable paths{[this] {
        storage::PathEnvironment environment;
        environment.executable = std::string(KEYVANE_BIN_DIR) + "/keyvane";
        environment.home = home;
        environment.dataFolderOverride = KEYVANE_BIN_DIR;
        return environment;
    }()};
    KeyNames texts;
    NoPrompts prompts;
    model::WorkingConfig config;
    storage::SettingsStore settings{paths};

    // 100 macros of 40 steps each, as a full library.
    World()
    {
        config.InstallEmptyConfig();
        std::vector<model::MacroRecord> library;
        for (std::uint16_t id = 1; id <= 100; ++id) {
            // Names use the last digit of the id, so they repeat every ten; ids 3 and 13 are both
            // "Macro 3".
            model::MacroRecord macro = model::NewMacroRecord(u"Macro " + std::u16string(1, u'0' + id % 10), id);
            macro.fresh = 0;
            macro.actionCount = 40;
            for (std::size_t i = 0; i < 40; ++i)
                macro.actions[i] = {50, 0x01E, static_cast<std::uint16_t>(i % 2)};
            library.push_back(macro);
        }
        config.InstallMacros(std::move(library));
    }

    std::unique_ptr<editor::CompositeEditor> MakeEditor()
    {
        return std::make_unique<editor::CompositeEditor>(
            editor::CompositeEditor::Services{paths, texts, prompts, config, settings, [] { return 8192; }});
    }
};

World& TheWorld()
{
    // Built on the first call, which happens inside a benchmark after main has created
    // QApplication; every benchmark shares it, so later ones see the config state earlier ones
    // left.
    static World world;
    return world;
}

const QRect kKey(300, 300, 40, 40);

void OpenEditorFirstTime(benchmark::State& state)
{
    // A new editor is built in each iteration, so each timed opening is a first one; closing and
    // destruction run untimed.
    for (auto _ : state) {
        auto editor = TheWorld().MakeEditor();
        editor->StartForKey(0x01E, kKey);
        // Events are processed before the time stops, so the handling of the dialog being shown is
        // included.
        QApplication::processEvents();
        benchmark::DoNotOptimize(editor->isVisible());
        state.PauseTiming();
        editor->CloseIfOpen();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenEditorFirstTime)->Unit(benchmark::kMillisecond);

void OpenEditorAgain(benchmark::State& state)
{
    // One untimed open and close come first, so the timed openings are all repeats on this editor.
    auto editor = TheWorld().MakeEditor();
    editor->StartForKey(0x01E, kKey);
    editor->CloseIfOpen();
    for (auto _ : state) {
        editor->StartForKey(0x01E, kKey);
        QApplication::processEvents();
        benchmark::DoNotOptimize(editor->isVisible());
        state.PauseTiming();
        editor->CloseIfOpen();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenEditorAgain)->Unit(benchmark::kMillisecond);

void SendKey(QWidget* target, unsigned evdev, bool release)
{
    // The native scan code is the evdev code plus 8, the usual offset between evdev codes and X
    // keycodes; the virtual key and text stay empty.
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, 0, Qt::NoModifier, evdev + 8, 0, 0);
    QApplication::sendEvent(target, &event);
}

// 4000 steps into one macro: the total, and the longest step (press or release, including the list's update).
void Record4000Steps(benchmark::State& state)
{
    auto editor = TheWorld().MakeEditor();
    QWidget target;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Opening the editor, moving to the macro page, adding a macro and pressing record all
        // happen with timing paused.
        editor->StartForKey(0x01E, kKey);
        editor->ShowPageButton(editor::CompositeEditor::Page::Macro);
        editor->EditorList().AddMacro();
        editor->Button(model::composite::kRecord)->click();
        QApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < 4000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // Even steps press and odd steps release, so the 4000 steps are 2000 press-release
            // pairs of KEY_A.
            SendKey(&target, KEY_A, i % 2 == 1);
            if (i % 50 == 0)
                QApplication::processEvents(); // let the view paint now and then, as it would
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            // longest is not reset between iterations, so the counter is the worst step over all
            // three.
            longest = std::max(longest, took.count());
        }
        state.PauseTiming();
        // A short count marks the run as failed but does not break; the editor is still closed, so
        // the next iteration opens it again.
        if (editor->EditorList().StepCount() != 4000)
            state.SkipWithError("not every step was recorded");
        editor->CloseIfOpen();
        state.ResumeTiming();
    }
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(Record4000Steps)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The platform must be set before QApplication is constructed, and only when it is unset or
    // empty.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication exists before any benchmark runs, so widgets can be created inside them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
