#pragma once

// The keyboard window as the preview sees it: a skinned window laid out from the generated Skins/Main.ini with a
// button for every key, G-key and Fn, cut from the window's pictures as the real window cuts them.

#include "TestPaths.h"
#include "lighting/LightButtons.h"
#include "model/KeyButtons.h"
#include "model/SkinControls.h"
#include "skin/ImageButton.h"
#include "skin/SkinnedDialog.h"

#include <map>
#include <string>

namespace keyvane::view::testing {

class PreviewWindow : public skin::SkinnedDialog {
public:
    std::map<int, skin::ImageButton*> buttons;

    PreviewWindow()
    {
        SetLayoutFile(QString::fromStdString(keyvane::TestBinPath("Skins/Main.ini")));
        LoadSkin();
        const QImage normal = SkinPicture(QStringLiteral("main_normal.jpg"));
        const QImage over = SkinPicture(QStringLiteral("main_over.jpg"));
        const QImage down = SkinPicture(QStringLiteral("main_down.jpg"));
        const QImage disable = SkinPicture(QStringLiteral("main_disable.jpg"));
        const skin::StatePictures pictures{normal, over, down, normal, disable};
        for (const model::KeyButton& key : model::KeyButtonTable())
            add(key.control, model::KeyLayoutKey(key.key), pictures);
        for (std::size_t g = 0; g < model::main_window::kGKeys.size(); ++g)
            add(model::main_window::kGKeys[g], model::GKeyLayoutKey(static_cast<int>(g + 1)), pictures);
        add(model::main_window::kFn, std::string(model::main_window::kFnKey), pictures);
    }

    skin::ImageButton* Button(int control) const
    {
        auto found = buttons.find(control);
        return found == buttons.end() ? nullptr : found->second;
    }

private:
    void add(int control, const std::string& layoutKey, const skin::StatePictures& pictures)
    {
        auto* button = new skin::ImageButton(this);
        button->setObjectName(QString::fromStdString(layoutKey));
        PlaceAndSkin(button, layoutKey, pictures);
        buttons[control] = button;
    }
};

} // namespace keyvane::view::testing
