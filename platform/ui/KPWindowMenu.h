#pragma once

#include <QList>
#include <QMenu>

// The Window menu: one item per shown top-level window with a title (panels, sheets, other
// windows), checked for the active one; choosing an item brings its window to the front. A
// window marked as excluded is never listed. The items are made afresh each time the menu opens,
// below the "Close" item (Ctrl+W), which closes the key window as its close button does.
class KPWindowMenu : public QMenu
{
public:
    explicit KPWindowMenu(QWidget* parent = nullptr);

    QAction* closeItem() const { return mClose; }

    static void setExcludedFromWindowsMenu(QWidget* window, bool excluded);
    static bool isExcludedFromWindowsMenu(const QWidget* window);
    // The windows the menu lists now, in the application's order of top-level widgets.
    static QList<QWidget*> listedWindows();

    void updateItems();

private:
    QAction* mClose = nullptr;
    QAction* mSeparator = nullptr;
};
