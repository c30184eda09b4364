/*
 * Shows the data source's current item in one tool window. Showing the window always ends in
 * rebuildPreview(), as do a reload and an index change while the panel is visible: it clamps the
 * index, asks for the item's URL, lets previewOfFile() turn the file into a picture, text or
 * information lines, and hands the result to the view. Control is handled apart from that:
 * updateControllerAmong() ends the old controller's turn before the next one begins. The data
 * source, delegate and controller are held as plain pointers, so each must be withdrawn before it
 * is destroyed.
 */
#include "platform/ui/KPPreviewPanel.h"

#include "platform/ui/KPApplication.h"
#include "platform/ui/KPResponder.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

KPPreviewPanel::ImageProvider& kpPreviewImageProvider()
{
    // Created on first use, so setImageProvider() may run before this file's other statics exist.
    // It stays empty until then, which previewOfFile() tests for.
    static KPPreviewPanel::ImageProvider provider;
    return provider;
}

// Decimal units, as the rest of the suite counts file sizes, in the C locale.
QString kpPreviewFileSize(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The bound of 4 keeps the index inside the five units. 1234567 bytes start as 1234.567 KB,
    // are divided once more and come out as "1.2 MB".
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

} // namespace

// One preview: its title and position above the picture, the text or the file's information.
class KPPreviewPanelView : public QWidget
{
public:
    explicit KPPreviewPanelView(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("KPPreviewPanelView"));
        // A child widget doesn't paint its palette's Window colour by itself; without this the
        // dark background would not show.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(40, 40, 40));
        palette.setColor(QPalette::WindowText, QColor(220, 220, 220));
        setPalette(palette);
        auto* layout = new QVBoxLayout(this);
        mTitle = new QLabel(this);
        mTitle->setObjectName(QStringLiteral("previewTitle"));
        mTitle->setAlignment(Qt::AlignCenter);
        layout->addWidget(mTitle);
        mPages = new QStackedWidget(this);
        mImage = new QLabel;
        mImage->setObjectName(QStringLiteral("previewImage"));
        mImage->setAlignment(Qt::AlignCenter);
        mText = new QPlainTextEdit;
        mText->setObjectName(QStringLiteral("previewText"));
        mText->setReadOnly(true);
        mInformation = new QLabel;
        mInformation->setObjectName(QStringLiteral("previewInformation"));
        mInformation->setAlignment(Qt::AlignCenter);
        // The pages were made without a parent; adding them to the stack gives it their ownership.
        mPages->addWidget(mImage);
        mPages->addWidget(mText);
        mPages->addWidget(mInformation);
        layout->addWidget(mPages, 1);
    }

    void showPreview(const KPPreviewPanelItemPreview& preview, const QString& position)
    {
        mTitle->setText(position.isEmpty() ? preview.title : preview.title + QStringLiteral("  ") + position);
        // Only the page about to be shown is filled; the other two keep their last contents. A
        // default preview (Kind::None) has an empty title and text, so it leaves the view blank.
        switch (preview.kind) {
        case KPPreviewPanelItemPreview::Kind::Image:
            mImage->setPixmap(QPixmap::fromImage(preview.image));
            mPages->setCurrentWidget(mImage);
            break;
        case KPPreviewPanelItemPreview::Kind::Text:
            mText->setPlainText(preview.text);
            mPages->setCurrentWidget(mText);
            break;
        case KPPreviewPanelItemPreview::Kind::Information:
        case KPPreviewPanelItemPreview::Kind::None:
            mInformation->setText(preview.text);
            mPages->setCurrentWidget(mInformation);
            break;
        }
    }

private:
    QLabel* mTitle;
    QStackedWidget* mPages;
    QLabel* mImage;
    QPlainTextEdit* mText;
    QLabel* mInformation;
};

// The panel's tool window: its key presses go to the panel, closing it orders the panel out.
class KPPreviewPanelWindow : public QWidget
{
public:
    explicit KPPreviewPanelWindow(KPPreviewPanel& panel) : QWidget(nullptr, Qt::Tool), mPanel(panel)
    {
        setObjectName(QStringLiteral("KPPreviewPanelWindow"));
        setWindowTitle(QStringLiteral("Preview"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        mView = new KPPreviewPanelView(this);
        layout->addWidget(mView);
        resize(480, 360);
    }
    KPPreviewPanelView* view() const { return mView; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!mPanel.handleKeyEvent(event))
            QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The panel is still marked visible when the user closes the window, so orderOut() brings
        // its state in line. orderOut() hides the window rather than closing it, so it doesn't
        // come back here.
        QWidget::closeEvent(event);
        if (mPanel.isVisible())
            mPanel.orderOut();
    }

private:
    KPPreviewPanel& mPanel;
    KPPreviewPanelView* mView;
};

// The widget has no parent, so the caller owns it.
QWidget* kpNewPreviewPanelView(const KPPreviewPanelItemPreview& preview, const QString& position)
{
    auto* view = new KPPreviewPanelView;
    view->showPreview(preview, position);
    return view;
}

KPPreviewPanel& KPPreviewPanel::sharedPreviewPanel()
{
    static KPPreviewPanel panel;
    return panel;
}

void KPPreviewPanel::setImageProvider(ImageProvider provider)
{
    // Affects only previews built from now on; the one on show stays. An empty function takes the
    // provider away.
    kpPreviewImageProvider() = std::move(provider);
}

void KPPreviewPanel::updateController()
{
    updateControllerAmong(KPApplication::shared().responderChain());
}

void KPPreviewPanel::updateControllerAmong(const QList<KPResponder*>& responders)
{
    KPPreviewPanelController* found = nullptr;
    for (KPResponder* responder : responders) {
        // A cast across to an unrelated base, so it finds controllers among responders of any
        // class; a null entry simply yields null. The search runs while the old controller is
        // still in control.
        auto* controller = dynamic_cast<KPPreviewPanelController*>(responder);
        if (controller && controller->acceptsPreviewPanelControl(*this)) {
            found = controller;
            break;
        }
    }
    // The same controller begins again: what it lends may have changed (another step is shown).
    if (KPPreviewPanelController* old = mController) {
        // Cleared before the callback, so a nested controllerWillGoAway() finds nothing to end and
        // the controller isn't ended twice.
        mController = nullptr;
        old->endPreviewPanelControl(*this);
    }
    // Set before the callback, so currentController() is already right inside it. Nothing is
    // rebuilt here: a visible panel keeps its old preview until reloadData() or another rebuild.
    mController = found;
    if (found)
        found->beginPreviewPanelControl(*this);
}

void KPPreviewPanel::controllerWillGoAway(KPPreviewPanelController* controller)
{
    // Controllers that aren't in control may call this freely. The one in control gets a virtual
    // call back, so it must call while its own override can still run.
    if (!controller || controller != mController)
        return;
    mController = nullptr;
    controller->endPreviewPanelControl(*this);
}

QWidget* KPPreviewPanel::window() const
{
    return mWindow;
}

KPPreviewPanelWindow* KPPreviewPanel::panelWindow() const
{
    // The cast holds because makeKeyAndOrderFront() is the only place that sets mWindow. The
    // result is null before the first show, and again if the window was destroyed.
    return static_cast<KPPreviewPanelWindow*>(mWindow.data());
}

void KPPreviewPanel::makeKeyAndOrderFront()
{
    mVisible = true;
    // The window must exist before the preview is built: rebuildPreview() takes its size and
    // writes into its view. A destroyed window is made anew.
    if (!mWindow)
        mWindow = new KPPreviewPanelWindow(*this);
    // setMaxSize() only stores the size, so a new limit reaches the window at the next call here.
    if (mMaxSize.isValid())
        mWindow->setMaximumSize(mMaxSize);
    rebuildPreview();
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

void KPPreviewPanel::orderOut()
{
    mVisible = false;
    if (mWindow && mWindow->isVisible())
        mWindow->hide();
}

void KPPreviewPanel::reloadData()
{
    // Counted for a hidden panel too. It loses nothing by not building, since showing it always
    // rebuilds.
    ++mReloadCount;
    if (mVisible)
        rebuildPreview();
}

void KPPreviewPanel::setCurrentPreviewItemIndex(qsizetype index)
{
    if (index == mCurrentIndex)
        return;
    // Stored as given; rebuildPreview() clamps it, at once when the panel is visible, otherwise
    // when it is next shown.
    mCurrentIndex = index;
    if (mVisible)
        rebuildPreview();
}

QSize KPPreviewPanel::previewSize() const
{
    // Before there is a window, this is the size the window will start with. Each side is bounded
    // on its own: 480x360 under a limit of 400x800 gives 400x360.
    const QSize shown = mWindow ? mWindow->size() : QSize(480, 360);
    return mMaxSize.isValid() ? shown.boundedTo(mMaxSize) : shown;
}

void KPPreviewPanel::rebuildPreview()
{
    const qsizetype count = mDataSource ? mDataSource->numberOfPreviewItemsInPreviewPanel(*this) : 0;
    // std::clamp needs its upper bound not to be below the lower one, hence the test for an empty
    // source. If the items shrink to 3 while the index is 4, it becomes 2.
    mCurrentIndex = count > 0 ? std::clamp<qsizetype>(mCurrentIndex, 0, count - 1) : 0;
    const QUrl url = count > 0 ? mDataSource->previewPanelPreviewItemURLAtIndex(*this, mCurrentIndex) : QUrl();
    mPreview = url.isEmpty() ? KPPreviewPanelItemPreview() : previewOfFile(url, previewSize());
    ++mBuildCount;
    if (KPPreviewPanelWindow* window = panelWindow()) {
        // A single item needs no position; index 1 of 3 items reads "2 of 3".
        const QString position = count > 1 ? QStringLiteral("%1 of %2").arg(mCurrentIndex + 1).arg(count) : QString();
        window->view()->showPreview(mPreview, position);
    }
}

bool KPPreviewPanel::handleKeyEvent(QKeyEvent* event)
{
    if (!event)
        return false;
    // The delegate comes before the type test, so it sees whatever event is passed in, not just
    // key presses.
    if (mDelegate && mDelegate->previewPanelHandleEvent(*this, event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
        // At the first item the index stays 0 and nothing is rebuilt, yet the key still counts as
        // handled.
        setCurrentPreviewItemIndex(std::max<qsizetype>(0, mCurrentIndex - 1));
        return true;
    case Qt::Key_Right:
        // May step past the end: with 3 items, index 2 becomes 3 and the rebuild clamps it back to
        // 2.
        setCurrentPreviewItemIndex(mCurrentIndex + 1);
        return true;
    case Qt::Key_Escape:
        orderOut();
        return true;
    default:
        return false;
    }
}

KPPreviewPanelItemPreview KPPreviewPanel::previewOfFile(const QUrl& url, const QSize& size)
{
    KPPreviewPanelItemPreview preview;
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    const QFileInfo info(path);
    preview.title = info.fileName();
    // Whatever isn't an existing regular file ends here, a folder included, before the provider is
    // asked. A URL that isn't local is looked up by its whole text.
    if (!info.exists() || !info.isFile()) {
        preview.kind = KPPreviewPanelItemPreview::Kind::Information;
        preview.text = preview.title + QStringLiteral("\nThe file could not be found.");
        return preview;
    }
    // An empty std::function throws when called, so it is skipped. A null picture falls through to
    // the text and information previews.
    if (const ImageProvider& provider = kpPreviewImageProvider()) {
        preview.image = provider(path, size);
        if (!preview.image.isNull()) {
            preview.kind = KPPreviewPanelItemPreview::Kind::Image;
            return preview;
        }
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // True for text/plain itself and for types derived from it, such as source code. A text file
    // that can't be opened falls through to its information.
    if (type.inherits(QStringLiteral("text/plain"))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            preview.kind = KPPreviewPanelItemPreview::Kind::Text;
            // Bytes that aren't valid UTF-8, such as a character cut by the limit, show as
            // replacement characters.
            preview.text = QString::fromUtf8(file.read(kMaximumTextBytes));
            return preview;
        }
    }
    preview.kind = KPPreviewPanelItemPreview::Kind::Information;
    preview.text = QStringList{preview.title, kpPreviewFileSize(info.size()), type.comment()}.join(QLatin1Char('\n'));
    return preview;
}
