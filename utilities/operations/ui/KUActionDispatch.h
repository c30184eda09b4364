#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPResponder.h"

#include <QList>
#include <memory>

class KUActionTarget;

// Fills the end of the action chain: at the end of launch it creates one instance of every
// registered subclass of KUActionTarget whose name begins with "KXActionTarget" or
// "VRActionTarget" (in the registry's name order), chains them behind itself and itself behind
// the application object and the responders already chained to it (the application's delegate).
// Made while the main layout loads, before launch ends.
class KUActionDispatch : public KPResponder
{
    KP_OBJECT(KUActionDispatch)

public:
    KUActionDispatch();
    ~KUActionDispatch() override;

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() const { return true; }

    void applicationDidFinishLaunching(const KPNotification& notification);
    void updateResponders();

    QList<std::shared_ptr<KUActionTarget>> allResponders() const { return mAllResponders; }
    void setAllResponders(const QList<std::shared_ptr<KUActionTarget>>& responders) { mAllResponders = responders; }

private:
    // The responder of the application's chain whose next responder this is; null outside it.
    KPResponder* responderBefore() const;

    QList<std::shared_ptr<KUActionTarget>> mAllResponders;
    KPNotificationObservation mLaunchObservation;
};
