#pragma once

#include <QList>
#include <memory>

class KPObject;
class KXChanger;

// The job engine's changer controller as the tape wizards reach it: the shared object, whose
// "changers" and "isUpdatingLibraries" announce their changes on the main thread, and its two
// requests. Main thread.
namespace KXChangers {
KPObject& sharedController();
QList<std::shared_ptr<KXChanger>> changers();
bool isUpdatingLibraries();
void updateLibraries();
void resetChanger(const std::shared_ptr<KXChanger>& changer);
} // namespace KXChangers
