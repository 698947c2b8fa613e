#pragma once

#include <QString>

namespace quill {

// A style sheet for a list of the main window whose frame stands out while
// it has the keyboard focus, so that Tab between the grid and the panels
// shows where the keys go. `type` is the widget's class as style sheets
// name it ("quill--TaskTreeView").
inline QString FocusFrameStyle(const QString& type)
{
    return QStringLiteral("%1 { border: 1px solid palette(mid); margin: 1px; }"
                          "%1:focus { border: 2px solid palette(highlight); margin: 0px; }")
        .arg(type);
}

} // namespace quill
