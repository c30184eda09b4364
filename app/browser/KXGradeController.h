#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <memory>

class KXSelectionController;

// The grade slots of the current project, a process-wide singleton on the main thread.
class KXGradeController : public KPObject
{
    KP_OBJECT(KXGradeController)

public:
    static KXGradeController& sharedController();

    // The current project's grade slot folder at the index (in sortIndex order, under its grades
    // folder); null without a project or with fewer slots.
    KXFolderRef gradeSlotAtIndex(quint64 index) const;
    // The slot folders of the project in order.
    static QList<KXFolderRef> gradeSlotsOfProject(const KXFolderRef& project);
};
