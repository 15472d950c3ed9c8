#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace keyvane::skin {

// The free colour choice of the colour pickers. Tests queue the choice with SetNextColour(); nullopt stands for
// a cancelled dialog.
class ColourDialogs {
public:
    static std::optional<QColor> GetColour(QWidget* parent, const QColor& initial, const QString& title = {});
    static void SetNextColour(std::optional<QColor> colour);
    static void ResetForTests();
};

} // namespace keyvane::skin
