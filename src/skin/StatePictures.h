#pragma once

#include <QImage>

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

} // namespace keyvane::skin
