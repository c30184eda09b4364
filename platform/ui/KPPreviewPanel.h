#pragma once

#include <QList>
#include <QSize>

class KPPreviewPanel;
class KPResponder;

// What the preview panel shows: the items of its data source.
class KPPreviewPanelDataSource
{
public:
    virtual ~KPPreviewPanelDataSource() = default;
    virtual qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel& panel) = 0;
};

// Told of the preview panel's events; every operation is optional.
class KPPreviewPanelDelegate
{
public:
    virtual ~KPPreviewPanelDelegate() = default;
};

// A responder that may take control of the preview panel: it accepts control, and is told when
// its control begins (it sets the data source and delegate) and ends (it clears them).
class KPPreviewPanelController
{
public:
    virtual ~KPPreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(KPPreviewPanel& panel) = 0;
    virtual void beginPreviewPanelControl(KPPreviewPanel& panel) = 0;
    virtual void endPreviewPanelControl(KPPreviewPanel& panel) = 0;
};

// The shared preview panel (its least form: the data source, the delegate and the controller
// that lends them). Neither is owned. Main thread only.
class KPPreviewPanel
{
public:
    static KPPreviewPanel& sharedPreviewPanel();

    KPPreviewPanelDataSource* dataSource() const { return mDataSource; }
    void setDataSource(KPPreviewPanelDataSource* dataSource) { mDataSource = dataSource; }
    KPPreviewPanelDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPPreviewPanelDelegate* delegate) { mDelegate = delegate; }

    // The controller now in control, none while none is.
    KPPreviewPanelController* currentController() const { return mController; }
    // Looks for its controller again along the action chain (the key window's responders): the
    // first that accepts control takes it, after the one in control (the same one too) has ended it.
    void updateController();
    // The same over the given responders, in order (for a chain built elsewhere).
    void updateControllerAmong(const QList<KPResponder*>& responders);
    // A controller going away ends its control first.
    void controllerWillGoAway(KPPreviewPanelController* controller);

    // Shown or closed; its largest size; how often its items were read again.
    bool isVisible() const { return mVisible; }
    void makeKeyAndOrderFront() { mVisible = true; }
    void orderOut() { mVisible = false; }
    QSize maxSize() const { return mMaxSize; }
    void setMaxSize(const QSize& size) { mMaxSize = size; }
    void reloadData() { ++mReloadCount; }
    int reloadCount() const { return mReloadCount; }

private:
    KPPreviewPanel() = default;
    KPPreviewPanelDataSource* mDataSource = nullptr;
    KPPreviewPanelDelegate* mDelegate = nullptr;
    KPPreviewPanelController* mController = nullptr;
    bool mVisible = false;
    QSize mMaxSize;
    int mReloadCount = 0;
};
