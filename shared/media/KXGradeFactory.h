#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <functional>
#include <memory>

class KDManagedObjectContext;
class XBGradeProxy;

// Posted on the main thread, in this order and with the factory as object, after a proxy was
// applied to a version.
inline const QString kKXSlotValuesHaveChangedNotificationByUI = QStringLiteral("kKXSlotValuesHaveChangedNotificationByUI");
inline const QString kKXSlotValuesHaveChangedNotification = QStringLiteral("kKXSlotValuesHaveChangedNotification");

// Between stored grades and live grade proxies: which versions take a grade (by the clip's
// import plug-in identifier), the proxy that drives a version's colour, writing a changed proxy
// back into the library, and new and duplicated grades. The shared factory observes
// KXGradeProxyDidChangeNotification and applies each change on the main thread.
class KXGradeFactory : public KPObject
{
    KP_OBJECT(KXGradeFactory)
public:
    // Draws a copy's thumbnail from a picture of the clip (the source grade's clip, or the
    // version's clip with the copy itself as source when there was no grade to copy). Drawing
    // a poster is an interface matter, so the interface library installs it; without it such a
    // copy gets no thumbnail file.
    using GradeThumbnailHook =
        std::function<void(const KXGradeRef& source, const KXGradeRef& copy, const KXVideoClipRef& clip)>;
    static void setGradeThumbnailHook(GradeThumbnailHook hook);

    KXGradeFactory();
    ~KXGradeFactory() override;
    // Made on first use, never destroyed.
    static std::shared_ptr<KXGradeFactory> sharedFactory();

    // The version's isGradeable (the grade is not examined).
    static bool canApplyGrade(const KXGradeRef& grade, const KXVideoVersionRef& version);

    // The live proxy of the version's stored grade, else a new default proxy; null for a camera
    // without one. Clip defaults are set on a live proxy only where they differ, so asking per
    // rendered item announces nothing. Callable under any context's lock.
    std::shared_ptr<XBGradeProxy> gradeProxyForVideoVersion(const KXVideoVersionRef& version) const;
    std::shared_ptr<XBGradeProxy> defaultGradeProxyForVideoVersion(const KXVideoVersionRef& version) const;
    KXGradeRef gradeForVideoVersion(const KXVideoVersionRef& version) const;

    // Writes the proxy into the library in one transaction of the main context (main thread
    // only): into its tied grade, else the version's selected grade (its version grade, or a
    // duplicate of the clip grade made its version grade), else a new grade; then the version
    // grade is set, the grade's thumbnail renewed and the two notifications posted.
    void applyGradeSetting(const std::shared_ptr<XBGradeProxy>& proxy, const KXVideoVersionRef& version);
    // A grade "Unnamed" of the proxy's entity holding its values, tied to it; null (logged) for
    // another proxy class.
    KXGradeRef insertNewGradeForProxy(const std::shared_ptr<XBGradeProxy>& proxy, KDManagedObjectContext* context) const;
    KXGradeRef duplicateGradeFromGrade(const KXGradeRef& grade) const;
    KXGradeRef duplicateGradeFromVersion(const KXVideoVersionRef& version) const;
    void duplicateGradeOntoVideoVersion(const KXGradeRef& grade, const KXVideoVersionRef& version);
    // Called after a proxy was applied; does nothing.
    void updateThumbnailOfGrade(const KXGradeRef& grade);
    // The handler of KXGradeProxyDidChangeNotification: hands the application to the main thread.
    void gradeProxyDidChange(const KPNotification& notification);
    // The application of a change notification's user info, on the main thread.
    void applyGradeProxyChange(const QVariantMap& userInfo);

private:
    KPNotificationCenter::Token mObservation{};
};
