#pragma once

#include "model/KXModelForward.h"

#include <QImage>

class KXChanger;
class KXTapeSlot;

// The status images of jobs and tasks, KXActivityJob(XMThumbnail) and
// KXActivityTask(XMThumbnail): the image of each icon name through XMImageFactory. They
// change with "stateIdentifier", as their names do; a null image where the name is null.
namespace XMThumbnail {
QImage activityStatusIcon(const KXActivityTask& task);
QImage tinyActivityStatusIcon(const KXActivityTask& task);
QImage activityStatusIcon(const KXActivityJob& job);
QImage tinyActivityStatusIcon(const KXActivityJob& job);
QImage bigActivityStatusIcon(const KXActivityJob& job);
} // namespace XMThumbnail

// The icons of the tape model through XMImageFactory: the changer's loader, the slot's kind
// (null for an unknown slot type), the tape's and the tape set's LTO generation.
namespace XMTapeImages {
QImage icon(const KXChanger& changer);
QImage icon(const KXTapeSlot& slot);
QImage icon(const KXTape& tape);
QImage icon(const KXTapeSet& tapeSet);
} // namespace XMTapeImages
