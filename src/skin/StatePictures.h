#pragma once

#include <QImage>
#include <QRect>

namespace keyvane::skin {

// The pictures a window cuts its image buttons from, one per state. Each is a whole-window picture; a button
// shows the part of it that lies under the button. A null picture draws nothing in its state.
struct StatePictures {
    QImage normal;
    QImage over;
    QImage pressed;
    QImage disabled;
    QImage checked;
};

// The part of each picture under `rect`, so that a button keeps only its own pixels and the whole-window pictures
// can be let go. States that share a picture share the cut-out; a null picture stays null.
StatePictures CutOut(const StatePictures& pictures, const QRect& rect);

} // namespace keyvane::skin
