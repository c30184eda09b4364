#pragma once

#include "platform/ui/KPWindowController.h"

#include <QPointer>

class KDMigrationPanelController;
class QProgressBar;
class QTabWidget;

// The migration panel's window (layout "KDMigrationProgressPanel"): a tab widget with the pages
// progress, success and failure, a busy indicator (a progress bar of range 0 to 0) on the first,
// and the hidePanel: action on the other two. Shown in front without taking focus.
class KDMigrationProgressPanel : public KPWindowController
{
    KP_OBJECT(KDMigrationProgressPanel)
public:
    explicit KDMigrationProgressPanel(KDMigrationPanelController* panel);
    ~KDMigrationProgressPanel() override;

    QString windowNibName() const override { return QStringLiteral("KDMigrationProgressPanel"); }
    KDMigrationPanelController* panel() const { return mPanel; }
    QTabWidget* tabView() const;
    QProgressBar* progressIndicator() const;

    void showPanel();
    void selectPage(int page);
    // The action of the pages' buttons: the controller closes the panel.
    void hidePanel();
    void closePanel();

    void setOutlets(QTabWidget* tabView, QProgressBar* progressIndicator);

private:
    KDMigrationPanelController* mPanel = nullptr;
    QPointer<QTabWidget> mTabView;
    QPointer<QProgressBar> mProgressIndicator;
};
