#pragma once

#include <QString>

namespace keyvane::skin {

// Whether a skinned window can be shown from `layoutFile`: the skin folder and the layout file exist and can be
// read, the layout names a background picture (SCREEN/Main), and that picture and the mask (SCREEN/Mask, when
// named) decode whole. Empty when the skin can be used; otherwise one sentence saying what is wrong, naming the
// file and the folder that was looked in.
//
// A window without its background has no size and no readable controls, so a program should not show it.
QString CheckSkin(const QString& layoutFile);

} // namespace keyvane::skin
