/*
 * Shows one rack item's file name beside its mount light and opens a context menu for it. The
 * resource is asked from the item at each use, so refresh must be called for the labels to follow
 * a change, while the menu reads the present state. Actions on files go to
 * KXVideoResourceHelper_Refactor, by object ID for the reveal and by its selection for
 * unregistering.
 */
#include "app/info/KXMediaRackBox.h"

#include "app/info/KXFileInformationViewItem.h"
#include "app/info/KXMountIndicator.h"
#include "app/info/KXVideoResourceHelper_Refactor.h"
#include "model/KXVideoResource.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

KXMediaRackBox::KXMediaRackBox(KXFileInformationViewItem* item, QWidget* parent)
    : QFrame(parent), mItem(item), mIndicator(new KXMountIndicator(this)), mName(new QLabel(this))
{
    setObjectName(QStringLiteral("KXMediaRackBox"));
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mIndicator);
    layout->addWidget(mName, 1);
    mName->setObjectName(QStringLiteral("fileName"));
}

void KXMediaRackBox::refresh()
{
    const auto resource = mItem ? mItem->representedObject() : nullptr;
    // The text doubles as the light's state: KXMountIndicator picks its image from it, and an
    // empty text draws none.
    mIndicator->setText(resource ? resource->onlineOfflineString() : QString());
    mName->setText(resource ? resource->fileName() : QString());
    mIndicator->update();
}

QMenu* KXMediaRackBox::contextMenu()
{
    auto* menu = new QMenu(QStringLiteral("Resource Context Menu"), this);
    QAction* reveal = menu->addAction(QStringLiteral("Reveal in Finder"), this, [this] { revealInFinder(); });
    const auto resource = mItem ? mItem->representedObject() : nullptr;
    reveal->setEnabled(resource && resource->isOnlineAndNotMissing());
    // Selected even when the reveal is disabled, so that an offline or missing file can still be
    // the target of unregister and deleteAndUnregister.
    if (resource)
        KXVideoResourceHelper_Refactor::selectVideoResourceWithObjectID(resource->objectID());
    return menu;
}

void KXMediaRackBox::mousePressEvent(QMouseEvent* event)
{
    // Qt reports the Control key as Meta on macOS, so this is the Control-click; returning here
    // keeps the base class from handling the press too.
    if (event->modifiers() & Qt::MetaModifier) {
        QMenu* menu = contextMenu();
        // Every call of contextMenu creates a new menu owned by the box; without this attribute
        // they would pile up until the box is destroyed. popup returns at once, so the menu cannot
        // be deleted here.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    QFrame::mousePressEvent(event);
}

void KXMediaRackBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = contextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void KXMediaRackBox::unregister()
{
    KXVideoResourceHelper_Refactor::unregisterSelectedVideoResources();
}

void KXMediaRackBox::deleteAndUnregister()
{
    KXVideoResourceHelper_Refactor::unregisterAndDeleteVideoResources();
}

void KXMediaRackBox::revealInFinder()
{
    if (const auto resource = mItem ? mItem->representedObject() : nullptr)
        KXVideoResourceHelper_Refactor::revealInFinderVideoResourceWithObjectID(resource->objectID());
}
