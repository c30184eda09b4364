#pragma once

#include <QString>
#include <functional>
#include <optional>

class KXVideoClip;

// The codec name of clips. The application installs its own function at start-up (the model
// links nothing that knows codec names); KXResourceOwner::codecName, and with it the owner's
// file-type-and-codec text, asks it for every clip. Without one, clips get the owner's text.
namespace KXClipCodecName {
using Function = std::function<QString(const KXVideoClip& clip)>;
// An empty function removes the installed one.
void setFunction(Function function);
// None when no function is installed.
std::optional<QString> codecNameOfClip(const KXVideoClip& clip);
} // namespace KXClipCodecName
