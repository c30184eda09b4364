/*
 * Supplies two gallery pages: a live token view filled with a sample pattern, and a sheet of
 * painted capsules. Registration hands over factories, so a page's widgets come into being when
 * its factory is called. On the first page the pattern goes into the view, which asks the delegate
 * for sample texts; the page owns the helpers as QObject children, which ties the view's life to
 * the page. The second page keeps no state and redraws its four capsules on each paint.
 */
#include "wildcards/ui/KXWildcardsUIGallery.h"

#include "platform/ui/KPGallery.h"
#include "wildcards/KXWildcardProvider.h"
#include "wildcards/ui/KXTokenAttachmentCell.h"
#include "wildcards/ui/KXTokenView.h"

#include <QPainter>
#include <QTreeView>
#include <QWidget>
#include <memory>

namespace {

// Sample texts for the preview and the library.
class KXGalleryTokenDelegate : public QObject, public KXTokenViewDelegate
{
public:
    explicit KXGalleryTokenDelegate(QObject* parent) : QObject(parent) {}
    void tokenViewDidChangeStringValue(KXTokenView&, const QString&) override {}
    QString tokenViewStringForToken(KXTokenView&, const KXTokenRef& token) override
    {
        // The key is the text before the first %, so "sourceFolderName%u%" gives
        // "sourceFolderName" and the sample A001.
        const QString key = token->optionString().section(QLatin1Char('%'), 0, 0);
        if (key == QLatin1String("sourceFolderName"))
            return QStringLiteral("A001");
        if (key == QLatin1String("sourceFolderStructure"))
            return QStringLiteral("DCIM/100");
        return QStringLiteral("Example");
    }
    QString tokenViewStatusTextForToken(KXTokenView&, const KXTokenRef&) override { return QStringLiteral("All clips"); }
};

// The view is held by a unique_ptr, not by a Qt parent; as a child of the page, this object frees
// it when the page goes.
class KXGalleryViewKeeper : public QObject
{
public:
    explicit KXGalleryViewKeeper(QObject* parent) : QObject(parent) {}
    std::unique_ptr<KXTokenView> view;
};

QWidget* kxGalleryTokenViewPage()
{
    KXWildcardProvider::registerWildcards();
    auto* page = new QWidget;
    auto* keeper = new KXGalleryViewKeeper(page);
    keeper->view = KXTokenView::create();
    if (!keeper->view)
        return page;
    // Made after the keeper: Qt deletes children in the order they were added, so the view goes
    // before the delegate it points to.
    auto* delegate = new KXGalleryTokenDelegate(page);
    keeper->view->setDelegate(delegate);
    // With the delegate's samples the preview reads A001/DCIM/100/.
    keeper->view->setStringValue(QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/"));
    keeper->view->librayOutlineView()->expandAll();
    QWidget* shown = keeper->view->view();
    // setParent hides a widget, hence the explicit show below.
    shown->setParent(page);
    shown->resize(560, 420);
    shown->show();
    return page;
}

// Capsules not selected and selected, at s = 1 and s = 2.
class KXGalleryCapsules : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        int y = 10;
        for (const double scale : {1.0, 2.0}) {
            int x = 10;
            for (const bool selected : {false, true}) {
                // At s = 2 the image has 240 by 44 pixels but, by its pixel ratio, still 120 by 22
                // points, so the frame below needs no scaling.
                QImage image(QSize(int(120 * scale), int(22 * scale)), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                image.fill(Qt::white);
                QPainter cellPainter(&image);
                KXTokenAttachmentCell cell;
                cell.setStringValue(QStringLiteral("Submission Date"));
                cell.setFont(font());
                cell.setScale(scale);
                cell.setHighlighted(selected);
                cell.drawWithFrame(cellPainter, QRectF(1, 1, 118, 20), true, this);
                cellPainter.end();
                // Drawn at twice the size for s = 2, as the screen would show it.
                painter.drawImage(QRectF(x, y, 120 * scale, 22 * scale), image);
                x += int(120 * scale) + 10;
            }
            y += int(22 * scale) + 10;
        }
    }
};

} // namespace

void kxRegisterWildcardsUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage(
        {QStringLiteral("wildcards.token-view.default"), QSize(560, 420),
         QStringLiteral("The token view with the default destination pattern, its preview and the library expanded"),
         kxGalleryTokenViewPage});
    gallery.addPage({QStringLiteral("wildcards.token.capsules"), QSize(520, 110),
                     QStringLiteral("Token capsules not selected and selected, at scale 1 (top) and 2 (bottom)"),
                     [] { return new KXGalleryCapsules; }});
}
