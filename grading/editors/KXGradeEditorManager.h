#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class KIRackViewController;
class KXAbstractGradeEditor;
class KXHardwarePanelManager;
class XBGradeProxy;

// Shows the editor of the current grade proxy's kind in the rack: one editor per proxy class,
// made at first need and kept, its rooms made current on every control surface when the editor
// comes in. Also turns the rack's slot-order changes into the grade's filter order. Main thread.
class KXGradeEditorManager : public KPObject
{
    KP_OBJECT(KXGradeEditorManager)

public:
    explicit KXGradeEditorManager(std::shared_ptr<KIRackViewController> rack = nullptr);
    ~KXGradeEditorManager() override;

    std::shared_ptr<XBGradeProxy> currentGradeProxy() const { return mCurrentGradeProxy; }
    // Every assignment, also of the proxy held, runs the change: the editor for its class (an
    // unknown class raises "Unsupported grade proxy: %@", changing nothing but the saved
    // segment choices), set up or reordered, then given the proxy.
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy);

    void updateFilterOrder();
    std::shared_ptr<KXAbstractGradeEditor> cachedSlotGradeEditorForProxy(const std::shared_ptr<XBGradeProxy>& proxy);
    static std::shared_ptr<KXAbstractGradeEditor> gradeEditorForProxy(const std::shared_ptr<XBGradeProxy>& proxy);
    // Only the ALEXA look and extended CDL editors keep their choices; the S-Log editor
    // restores the extended one's.
    void saveSelectedSegmentsOfColorControls();
    void restoreSelectedSegmentsOfColorControls();

    const QHash<QString, std::shared_ptr<KXAbstractGradeEditor>>& gradeEditors() const { return mGradeEditors; }
    const std::shared_ptr<KXAbstractGradeEditor>& currentGradeEditor() const { return mCurrentGradeEditor; }
    const std::shared_ptr<KIRackViewController>& rackViewController() const { return mRack; }
    void setRackViewController(const std::shared_ptr<KIRackViewController>& rack) { mRack = rack; }
    bool disablePanelSupport() const { return mDisablePanelSupport; }
    void setDisablePanelSupport(bool disable) { mDisablePanelSupport = disable; }
    // The control surfaces bound; the shared manager, made at the first editor set-up, unless
    // one is given (tests).
    void setHardwarePanelManager(KXHardwarePanelManager* manager) { mPanels = manager; }
    KXHardwarePanelManager* hardwarePanelManager();

    QVariant valueForKey(const QString& key) const override;

private:
    void currentGradeProxyDidChange();
    // The surfaces' current rooms let go of their grade: they edit nothing that is not shown.
    void detachRoomsFromGrade();

    std::shared_ptr<XBGradeProxy> mCurrentGradeProxy;
    QHash<QString, std::shared_ptr<KXAbstractGradeEditor>> mGradeEditors;
    std::shared_ptr<KXAbstractGradeEditor> mCurrentGradeEditor;
    std::shared_ptr<KIRackViewController> mRack;
    KXHardwarePanelManager* mPanels = nullptr;
    bool mDisablePanelSupport = false;
    KPNotificationObservation mSlotOrderObservation;
};
