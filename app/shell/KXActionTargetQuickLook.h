#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVersions.h"
#include "model/KXModelForward.h"
#include "platform/ui/KPPreviewPanel.h"

#include <QList>
#include <QUrl>
#include <functional>

// The preview command: "previewInQuickLook:" opens the shared preview panel on the files of the
// selected clips, residual and sidecar files (one frame of a sequence, at the thumbnails'
// relative position), or closes it. While the panel is shown the target is its controller,
// data source and delegate: a change of the selection refreshes a visible panel, the arrow keys
// go back to the centre browser and Ctrl+Shift+P closes it.
class KXActionTargetQuickLook : public KXAbstractActionTargetSelectedVersions,
                                public KPPreviewPanelController,
                                public KPPreviewPanelDataSource,
                                public KPPreviewPanelDelegate
{
    KP_OBJECT(KXActionTargetQuickLook)

public:
    KXActionTargetQuickLook();
    ~KXActionTargetQuickLook() override;

    void previewInQuickLook();
    // The files previewed, in the order of the selected owners.
    QList<QUrl> items() const { return mItems; }
    // Reads the selected owners' files again (counting the uses).
    void refreshItems();
    // The file previewed of an owner's primary online resource: its path, or for a sequence the
    // frame at the relative position (0 first, 1 last); empty without a resource.
    static QString previewPathOfResource(const KXVideoResourceRef& resource, double relativePosition);

    bool acceptsPreviewPanelControl(KPPreviewPanel& panel) override;
    void beginPreviewPanelControl(KPPreviewPanel& panel) override;
    void endPreviewPanelControl(KPPreviewPanel& panel) override;
    qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel& panel) override;
    QUrl previewPanelPreviewItemURLAtIndex(KPPreviewPanel& panel, qsizetype index) override;
    bool previewPanelHandleEvent(KPPreviewPanel& panel, QKeyEvent* event) override;

    // Where the arrow keys go: the centre browser's forwardEventToCurrentView unless a test sets
    // another (none restores it).
    static void setEventForwarder(std::function<void(QKeyEvent*)> forwarder);
    // The system beep (replaceable; tests count it). None puts back QApplication::beep().
    static void setBeep(std::function<void()> beep);

private:
    void selectionDidChange();

    QList<QUrl> mItems;
    KPKeyValueObservation mSelectionObservation;
};
