#pragma once

#include "editor/EditorPage.h"

#include <string_view>

class QComboBox;

namespace keyvane::editor {

// A page that stores the entry chosen in one drop-down list: the multimedia page (kind 7, the 18 entries of the
// multimedia list) and the keyboard-function page (kind 8, the 11 functions). Choosing an entry does not mark
// the editor changed.
class ChoicePage : public EditorPage {
    Q_OBJECT
public:
    enum class Which { Multimedia, Function };

    ChoicePage(const PageContext& context, Which which, QObject* parent = nullptr);

    void Open(const model::KeyAssignment& stored) override;
    void Load(const model::KeyAssignment& stored) override;
    void Result(model::KeyAssignment& record, model::KeySlot slot) const override;
    void ApplyTexts() override;
    void SetShown(bool shown) override;

    std::uint16_t Kind() const { return m_kind; }
    QComboBox* List() const { return m_list; }

private:
    Which m_which;
    std::uint16_t m_kind;
    skin::ColouredLabel* m_label;
    QComboBox* m_list;
};

} // namespace keyvane::editor
