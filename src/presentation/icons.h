#pragma once

#include <QIcon>

namespace quill {

// The program's own image set, drawn from simple shapes at the size and pixel
// ratio asked for, so that it is sharp at every scaling and needs no files.
namespace Icons {

QIcon Priority(int priority); // 0 Lowest .. 5 Urgent
QIcon Status(int status);     // 0 Created .. 5 Ok
// The task's indicator set (note 1, reminder 2, recurrence 4, link 8) as
// one image up to four glyphs wide, drawn for a screen of that pixel ratio.
QPixmap State(int indicators, int height = 16, qreal pixelRatio = 1.0);
QIcon Category(int imageIndex); // empty for -1
int CategoryImageCount();
QIcon Folder(bool open);
QIcon Note(); // the note preview switch
QIcon Program();
QIcon Print();
QIcon PrintPreview();
QIcon Find();

} // namespace Icons

} // namespace quill
