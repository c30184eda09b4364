#pragma once

#include <QFrame>

class KXFileInformationViewItem;
class KXMountIndicator;
class QLabel;
class QMenu;

// The view of a rack item: the file's name and its mount indicator, with the context menu that
// offers the reveal and the actions on the selected files.
class KXMediaRackBox : public QFrame
{
public:
    explicit KXMediaRackBox(KXFileInformationViewItem* item, QWidget* parent = nullptr);
    KXMountIndicator* mountIndicator() const { return mIndicator; }
    QLabel* nameLabel() const { return mName; }
    // The title, name and indicator from the item's resource.
    void refresh();
    // Builds the menu "Resource Context Menu" for the box and selects its resource; the caller pops it up.
    QMenu* contextMenu();

    void unregister();
    void deleteAndUnregister();
    void revealInFinder();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KXFileInformationViewItem* mItem;
    KXMountIndicator* mIndicator;
    QLabel* mName;
};
