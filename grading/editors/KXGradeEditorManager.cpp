/*
 * Picks an editor by the class name of the grade proxy it is given, and lets that editor fill the
 * rack and the rooms of the hardware panels. Setting the proxy saves the segment choices, finds or
 * makes the editor, sets up, reorders or tears down the rack panels, and then hands the proxy on.
 * The previous editor stays in mCurrentGradeEditor until the end, since the choice between these
 * steps compares the two. Editors are cached by class name, so two grades of one class share an
 * editor.
 */
#include "grading/editors/KXGradeEditorManager.h"

#include "grading/editors/KXAlexaLookGradeEditor.h"
#include "grading/editors/KXCDLGradeEditors.h"
#include "grading/model/XBGradeProxy.h"
#include "grading/surfaces/KXHardwarePanelController.h"
#include "grading/surfaces/KXHardwarePanelManager.h"
#include "platform/core/KPKeyValueCoding.h"
#include "ui/colour/KIRackViewController.h"
#include "ui/kit/KIGroupSortSelector.h"

namespace {
const QString kAlexaProxy = QStringLiteral("KIDAlexaLookGradeProxy");
const QString kExtendedCDLProxy = QStringLiteral("KIDExtendedCDLGradeProxy");
const QString kSLogCDLProxy = QStringLiteral("KIDSLogCDLGradeProxy");
const QString kTarnwickProxy = QStringLiteral("KXTarnwickGradeProxy");
} // namespace

KXGradeEditorManager::KXGradeEditorManager(std::shared_ptr<KIRackViewController> rack) : mRack(std::move(rack))
{
    mSlotOrderObservation = KPNotificationObservation(KIGroupSortSelectorSlotOrderHasChangedNotification, nullptr,
                                                      [this](const KPNotification&) { updateFilterOrder(); });
}

KXGradeEditorManager::~KXGradeEditorManager()
{
    // The callback holds a plain this, so it has to end before the members it uses go.
    mSlotOrderObservation.reset();
}

KXHardwarePanelManager* KXGradeEditorManager::hardwarePanelManager()
{
    // Looked up at first use, so a manager set before then is kept and the shared one is not asked
    // for.
    if (!mPanels)
        mPanels = &KXHardwarePanelManager::sharedManager();
    return mPanels;
}

void KXGradeEditorManager::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    changeValueForKey(QStringLiteral("currentGradeProxy"), [&] { mCurrentGradeProxy = proxy; });
    currentGradeProxyDidChange();
}

void KXGradeEditorManager::currentGradeProxyDidChange()
{
    saveSelectedSegmentsOfColorControls();
    const std::shared_ptr<XBGradeProxy> proxy = mCurrentGradeProxy;
    const std::shared_ptr<KXAbstractGradeEditor> editor = cachedSlotGradeEditorForProxy(proxy);
    // Going from one S-Log grade to another finds the same cached editor, so its panels are only
    // reordered. Two null editors compare equal too, hence the check inside.
    if (editor == mCurrentGradeEditor) {
        if (editor && mRack)
            editor->reorderPanelsInRack(*mRack, proxy);
    } else if (editor) {
        if (mRack)
            editor->setupPanelsInRack(*mRack, proxy);
        if (!mDisablePanelSupport && editor->hasRooms())
            if (KXHardwarePanelManager* panels = hardwarePanelManager())
                for (KXHardwarePanelController* panel : panels->panels())
                    if (panel)
                        editor->setupPagesForHardwarePanel(*panel);
    } else if (mCurrentGradeEditor && mRack) {
        // Reached only without a new editor; between two editors just the new one's set-up is
        // called here.
        mCurrentGradeEditor->teardownPanelsInRack(*mRack);
    }
    if (editor)
        editor->setCurrentGradeProxy(proxy);
    // A surface keeps its room when the new editor has none (or there is no grade), but that
    // room must not go on editing the grade it had: the grade shown is another one.
    if (!editor || !editor->hasRooms() || !proxy)
        detachRoomsFromGrade();
    mCurrentGradeEditor = editor;
}

void KXGradeEditorManager::detachRoomsFromGrade()
{
    // Reads mPanels directly rather than through hardwarePanelManager(): while no manager is in
    // use there is no room to detach, and none should be fetched for that.
    if (mDisablePanelSupport || !mPanels)
        return;
    for (KXHardwarePanelController* panel : mPanels->panels())
        if (panel && panel->currentRoom())
            panel->currentRoom()->setCurrentGradeProxy(nullptr);
}

void KXGradeEditorManager::updateFilterOrder()
{
    if (mCurrentGradeEditor && mRack)
        mCurrentGradeEditor->updateFilterOrderWithPanelGroupController(mRack->panelGroupController());
}

std::shared_ptr<KXAbstractGradeEditor>
KXGradeEditorManager::cachedSlotGradeEditorForProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    if (!proxy)
        return nullptr;
    const QString name = proxy->className();
    if (const auto found = mGradeEditors.constFind(name); found != mGradeEditors.cend())
        return found.value();
    // An unknown class raises here, before the insert, so no null editor gets cached under its
    // name.
    std::shared_ptr<KXAbstractGradeEditor> editor = gradeEditorForProxy(proxy);
    mGradeEditors.insert(name, editor);
    return editor;
}

std::shared_ptr<KXAbstractGradeEditor> KXGradeEditorManager::gradeEditorForProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    if (!proxy)
        return nullptr;
    const QString name = proxy->className();
    if (name == kAlexaProxy)
        return std::make_shared<KXAlexaLookGradeEditor>();
    if (name == kExtendedCDLProxy)
        return std::make_shared<KXExtendedCDLGradeEditor>();
    if (name == kSLogCDLProxy)
        return std::make_shared<KXSLogCDLGradeEditor>();
    if (name == kTarnwickProxy)
        return std::make_shared<KXTarnwickGradeEditor>();
    // Must not return, as the function has no value to give after it.
    KXAbstractGradeEditor::raiseProgrammingError(QStringLiteral("Unsupported grade proxy: %1").arg(name));
}

void KXGradeEditorManager::saveSelectedSegmentsOfColorControls()
{
    // value() gives null for a class whose editor has not been made yet, so that one is skipped
    // instead of created.
    for (const QString& name : {kAlexaProxy, kExtendedCDLProxy})
        if (const auto editor = mGradeEditors.value(name))
            editor->saveSelectedSegments();
}

void KXGradeEditorManager::restoreSelectedSegmentsOfColorControls()
{
    for (const QString& name : {kAlexaProxy, kExtendedCDLProxy})
        if (const auto editor = mGradeEditors.value(name))
            editor->restoreSelectedSegments();
}

QVariant KXGradeEditorManager::valueForKey(const QString& key) const
{
    if (key == QLatin1String("currentGradeProxy"))
        return kpObjectValue(mCurrentGradeProxy);
    if (key == QLatin1String("disablePanelSupport"))
        return mDisablePanelSupport;
    return KPObject::valueForKey(key);
}
