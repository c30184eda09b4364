#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>

class KPPreviewPanel;
class KPPreviewPanelWindow;
class KPResponder;
class QKeyEvent;
class QWidget;

// What the preview panel shows: the items of its data source.
class KPPreviewPanelDataSource
{
public:
    virtual ~KPPreviewPanelDataSource() = default;
    virtual qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel& panel) = 0;
    // The file the item at the index stands for; an empty URL shows nothing for it.
    virtual QUrl previewPanelPreviewItemURLAtIndex(KPPreviewPanel& panel, qsizetype index)
    {
        (void)panel;
        (void)index;
        return QUrl();
    }
};

// Told of the preview panel's events; every operation is optional.
class KPPreviewPanelDelegate
{
public:
    virtual ~KPPreviewPanelDelegate() = default;
    // Sees every key press of the panel first; true when it handled it (the panel then does
    // nothing more with it).
    virtual bool previewPanelHandleEvent(KPPreviewPanel& panel, QKeyEvent* event)
    {
        (void)panel;
        (void)event;
        return false;
    }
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

// How one item is shown: the provider's picture; else a text file's text; else the file's
// name, size and type.
struct KPPreviewPanelItemPreview
{
    enum class Kind { None, Image, Text, Information };
    Kind kind = Kind::None;
    QString title; // the file's name
    QImage image;  // Image
    QString text;  // Text: the file's text; Information: its lines
};

// The shared preview panel: one tool window showing the data source's current item, in place of
// the platform's file preview panel. The data source, delegate and controller are not owned.
// The panel builds its preview only while it is shown: reloading a hidden panel builds nothing.
// Main thread only.
class KPPreviewPanel
{
public:
    // The picture of a file fitted into a size, null when it has none; the application installs
    // its thumbnail layer's.
    using ImageProvider = std::function<QImage(const QString& path, const QSize& size)>;
    // Text files are shown up to this many bytes.
    static constexpr qint64 kMaximumTextBytes = 1024 * 1024;

    static KPPreviewPanel& sharedPreviewPanel();
    static void setImageProvider(ImageProvider provider);

    KPPreviewPanelDataSource* dataSource() const { return mDataSource; }
    void setDataSource(KPPreviewPanelDataSource* dataSource) { mDataSource = dataSource; }
    KPPreviewPanelDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPPreviewPanelDelegate* delegate) { mDelegate = delegate; }
    // Clears the data source and the delegate where they are the given ones (a controller's
    // end of control, which must not clear what another lent since).
    void releaseDataSourceAndDelegate(const KPPreviewPanelDataSource* dataSource, const KPPreviewPanelDelegate* delegate)
    {
        if (mDataSource == dataSource)
            mDataSource = nullptr;
        if (mDelegate == delegate)
            mDelegate = nullptr;
    }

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
    void makeKeyAndOrderFront();
    void orderOut();
    QSize maxSize() const { return mMaxSize; }
    void setMaxSize(const QSize& size) { mMaxSize = size; }
    void reloadData();
    int reloadCount() const { return mReloadCount; }
    // How often the shown preview was built (a hidden panel builds none).
    int previewBuildCount() const { return mBuildCount; }

    // The item shown, kept inside the data source's count.
    qsizetype currentPreviewItemIndex() const { return mCurrentIndex; }
    void setCurrentPreviewItemIndex(qsizetype index);
    // What the panel shows now.
    KPPreviewPanelItemPreview currentPreview() const { return mPreview; }
    // The panel's window, made when it is first shown; null before.
    QWidget* window() const;

    // A key press of the panel's window: the delegate's first; else the left and right arrows
    // step through the items and Escape closes the panel. True when handled.
    bool handleKeyEvent(QKeyEvent* event);

    // How a file is shown, fitted into the size.
    static KPPreviewPanelItemPreview previewOfFile(const QUrl& url, const QSize& size);

private:
    KPPreviewPanel() = default;
    void rebuildPreview();
    KPPreviewPanelWindow* panelWindow() const;
    QSize previewSize() const;

    KPPreviewPanelDataSource* mDataSource = nullptr;
    KPPreviewPanelDelegate* mDelegate = nullptr;
    KPPreviewPanelController* mController = nullptr;
    bool mVisible = false;
    QSize mMaxSize;
    int mReloadCount = 0;
    int mBuildCount = 0;
    qsizetype mCurrentIndex = 0;
    KPPreviewPanelItemPreview mPreview;
    QPointer<QWidget> mWindow; // a KPPreviewPanelWindow
};

// The panel's contents as a widget showing one preview and its position ("2 of 3"); the panel's
// window holds one, sample pages show one alone.
QWidget* kpNewPreviewPanelView(const KPPreviewPanelItemPreview& preview, const QString& position);
