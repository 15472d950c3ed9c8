#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

namespace keyvane::i18n {
class TextSource;
}
namespace keyvane::macros {
class MacroEditorList;
}

namespace keyvane::editor {

// How much of the keyboard's macro memory an edited library takes. The area is sent with the macro names when
// they fit and without them otherwise, so `bytes` is the full size when that fits and the size without names
// when only that fits (or when neither does).
struct MacroMemoryUse {
    std::uint64_t bytes = 0;
    std::uint64_t capacity = 0; // 0: no keyboard has reported its capacity yet
    bool namesLeftOut = false;
    // False only when a known capacity is too small even for the area without names.
    bool fits = true;
};

// The editor list as Apply would commit it: the stored records, with the current macro's step rows in place of
// its stored steps.
MacroMemoryUse MacroMemoryUseOf(const macros::MacroEditorList& list, std::uint64_t capacity);

// The meter of the macro page: a caption line and a bar with "used of capacity" in it, red when the library will
// not fit. Thin view: the owner computes the use and hands it over.
class MacroMemoryMeter : public QWidget {
    Q_OBJECT
public:
    explicit MacroMemoryMeter(const i18n::TextSource& texts, QWidget* parent = nullptr);

    void SetUse(const MacroMemoryUse& use);
    const MacroMemoryUse& Use() const { return m_use; }
    // Re-reads the caption and the figure's format from the language texts.
    void ApplyTexts();
    // The figure shown in the bar ("1234 of 8192 bytes").
    const QString& Figure() const { return m_figure; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateFigure();

    const i18n::TextSource& m_texts;
    MacroMemoryUse m_use;
    QString m_caption;
    QString m_figure;
};

} // namespace keyvane::editor
