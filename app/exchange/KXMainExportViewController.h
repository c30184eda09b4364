#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <array>
#include <memory>

#include <QTableView>

class KIRecessedButton;
class KPArrayController;
class KXSelectionController;
class KXExportCompressorController;

// The Export main view (layout "MainExportView"): the table of the listed clip versions with a
// tick per version (reset to the browser's selection whenever the tab becomes active), the
// buttons of the three export kinds, and the settings area showing the chosen kind's view.
// Only Compressor has settings; Rhozet and Tallowin leave the area empty.
class KXMainExportViewController : public KXMainAbstractViewController
{
    KP_OBJECT(KXMainExportViewController)
public:
    KXMainExportViewController();
    ~KXMainExportViewController() override;

    void initialize() override;
    void viewWillBecomeActive(const QVariant& sender) override;

    qint64 exportTabIndex() const { return mExportTabIndex; }
    void setExportTabIndex(qint64 index);
    void chooseCompressorSettings() { setExportTabIndex(0); }
    void chooseRhozetSettings() { setExportTabIndex(1); }
    void chooseTallowinSettings() { setExportTabIndex(2); }

    KXExportCompressorController* compressorController() const { return mCompressor.get(); }
    QTableView* versionsTable() const { return mTable; }
    QWidget* exportSettingsView() const { return mSettingsView; }
    KIRecessedButton* settingsButton(int index) const { return mButtons.at(size_t(index)); }
    // The browser's selection (the shared one unless set).
    std::shared_ptr<KXSelectionController> selectionController() const;
    void setSelectionController(std::shared_ptr<KXSelectionController> selection) { mSelection = std::move(selection); }
    // The versions the table lists: the browser's listed clip versions, taken again at each
    // activation; the submission goes through their ticks in this order.
    const std::shared_ptr<KPArrayController>& listedVersions() const { return mListedVersions; }
    // Reloads the table from the browser's listing.
    void rebindTableView();

    QVariant valueForKey(const QString& key) const override;
    // The view of the layout "MainExportView", with its outlets.
    QWidget* buildView();

private:
    void updateExportButtons();

    qint64 mExportTabIndex = -1;
    std::shared_ptr<KXExportCompressorController> mCompressor;
    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KPArrayController> mListedVersions;
    QPointer<QTableView> mTable;
    QPointer<QWidget> mSettingsView;
    std::array<KIRecessedButton*, 3> mButtons{};
};
