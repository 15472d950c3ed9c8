#pragma once

#include "model/KeyAssignment.h"
#include "model/KeyCatalogue.h"

#include <QColor>
#include <QObject>

class QFont;
class QWidget;

namespace keyvane::i18n {
class TextSource;
}
namespace keyvane::skin {
class ColouredLabel;
class SkinnedDialog;
} // namespace keyvane::skin

namespace keyvane::editor {

// What every page of the editor works with: the dialog it places its controls on (by their layout keys) and the
// language texts.
struct PageContext {
    skin::SkinnedDialog& dialog;
    const i18n::TextSource& texts;
};

// Colour of the editor's label and check-box texts.
inline const QColor kEditorTextColour{228, 228, 228};
// Face of every text of the editor.
inline constexpr const char* kEditorFontFace = "Arial Unicode MS";

// The common face of the editor's pages (single key, macro, multimedia, keyboard function). A page owns the
// controls only it shows; the dialog shows one page at a time, hands it the key's stored record when it is shown
// for the opening, and asks it for the record to store at Apply.
class EditorPage : public QObject {
    Q_OBJECT
public:
    explicit EditorPage(const PageContext& context, QObject* parent = nullptr) : QObject(parent), m_context(context) {}

    // The editor opens for a key with this stored record: the page starts afresh (first entries chosen, nothing
    // captured, no macro current).
    virtual void Open(const model::KeyAssignment& stored) = 0;
    // The page is the one shown at the opening (the page of the stored kind): it shows what the record says.
    virtual void Load(const model::KeyAssignment& stored) = 0;
    // Fills kind, aux and value of the record to store for `slot` (light and reserved words are the caller's).
    virtual void Result(model::KeyAssignment& record, model::KeySlot slot) const = 0;
    // The language texts of the page's labels and buttons.
    virtual void ApplyTexts() = 0;
    // Shows or hides every control of the page.
    virtual void SetShown(bool shown) = 0;
    bool IsShown() const { return m_shown; }
    // In the macro-only form the prompts of the other pages are hidden.
    void SetMacroOnlyForm(bool macroOnly) { m_macroOnly = macroOnly; }

signals:
    // The user changed what the page would store (the editor's Apply button is enabled).
    void Changed();

protected:
    // Places `widget` by the layout key of control `id` and names it after the key.
    void Place(QWidget* widget, int id) const;
    // A label of control `id` in the editor's text colour, at `points` (0: the dialog's font).
    skin::ColouredLabel* MakeLabel(int id, double points = 0) const;
    const PageContext& Context() const { return m_context; }

    bool m_shown = false;
    bool m_macroOnly = false;

private:
    PageContext m_context;
};

// The editor's fonts: "Arial Unicode MS" of normal weight at `points`.
QFont EditorFont(double points);

} // namespace keyvane::editor
