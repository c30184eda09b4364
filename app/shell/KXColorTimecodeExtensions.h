#pragma once

#include <QColor>

// NSColor(KXTimecodeExtensions): the text colours of a timecode the clip contains or lacks.
namespace KXColorTimecodeExtensions {
QColor greenTextColor();
QColor redTextColor();
} // namespace KXColorTimecodeExtensions
