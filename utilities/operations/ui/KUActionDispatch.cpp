/*
 * Builds the end of the responder chain once launching has finished: it creates the targets, links
 * them in list order behind this object and then appends this object to the application's chain.
 * The list owns the targets while the links are made from plain pointers, so every change of the
 * list needs updateResponders after it. The destructor undoes the link that leads here.
 */
#include "utilities/operations/ui/KUActionDispatch.h"

#include "extensions/foundation/KUClasses.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPApplication.h"
#include "utilities/operations/ui/KUActionTarget.h"

KP_REGISTER_CLASS(KUActionDispatch, KPResponder);

KUActionDispatch::KUActionDispatch()
    : mLaunchObservation(KPApplicationDidFinishLaunchingNotification, nullptr,
                         [this](const KPNotification& notification) { applicationDidFinishLaunching(notification); })
{
}

KUActionDispatch::~KUActionDispatch()
{
    // Ended first, because its callback holds a plain pointer to this object.
    mLaunchObservation.reset();
    // The chain must not keep a responder that no longer exists.
    if (KPResponder* before = responderBefore())
        before->setNextResponder(nullptr);
}

KPResponder* KUActionDispatch::responderBefore() const
{
    KPResponder* responder = &KPApplication::shared();
    // The limit of 64 steps ends the walk even if the chain runs in a circle.
    for (int steps = 0; responder && steps < 64; ++steps) {
        if (responder->nextResponder() == this)
            return responder;
        responder = responder->nextResponder();
    }
    return nullptr;
}

void KUActionDispatch::applicationDidFinishLaunching(const KPNotification&)
{
    const QStringList names = KUClasses::allClassNamesWithAnyPrefixSubclassOfClass(
        {QStringLiteral("KXActionTarget"), QStringLiteral("VRActionTarget")}, QStringLiteral("KUActionTarget"));
    QList<std::shared_ptr<KUActionTarget>> targets;
    for (const QString& name : names) {
        if (auto target = KPClassRegistry::shared().create<KUActionTarget>(name))
            targets.append(std::move(target));
    }
    setAllResponders(targets);
    updateResponders();
    // If already chained, stop: the last responder would then be one behind this object, and
    // linking it back here would close a circle.
    if (responderBefore())
        return;
    // Behind the responders already chained to the application (its delegate), so that their
    // actions keep working.
    KPResponder* last = &KPApplication::shared();
    for (int steps = 0; last->nextResponder() && steps < 64; ++steps)
        last = last->nextResponder();
    last->setNextResponder(this);
}

void KUActionDispatch::updateResponders()
{
    if (mAllResponders.isEmpty()) {
        setNextResponder(nullptr);
        return;
    }
    setNextResponder(mAllResponders.front().get());
    // Three targets give this, 0, 1, 2, null; the last link is cleared explicitly.
    for (qsizetype i = 0; i < mAllResponders.size(); ++i)
        mAllResponders[i]->setNextResponder(i + 1 < mAllResponders.size() ? mAllResponders[i + 1].get() : nullptr);
}
