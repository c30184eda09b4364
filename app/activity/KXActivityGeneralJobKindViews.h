#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KPArrayController;
class KXActivityInfoSeparatorView;
class KXDestinationTableView;
class QWidget;

// The kind views of the activity detail's "Job" section: each sets its section title and
// leads from the shown job to its source and destinations.

// The base of the offload and copy views: a table of the job's destination paths whose reveal
// column opens the file manager at the clicked destination.
class KXActivityGeneralFileJobInfoViewController : public KPViewController
{
    KP_OBJECT(KXActivityGeneralFileJobInfoViewController)
public:
    explicit KXActivityGeneralFileJobInfoViewController(const QString& nibName);
    ~KXActivityGeneralFileJobInfoViewController() override;
    QString nibName() const override { return mNibName; }

    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    std::shared_ptr<KPArrayController> destinationPathsArrayController() const { return mDestinationPaths; }
    KXDestinationTableView* destinationPathsTable() const { return mDestinationPathsTable; }
    // The destination at the clicked row (none outside the arranged objects) opened itself.
    void revealDestinationPathInFinder(int clickedRow);
    void setRepresentedObject(const QVariant& object) override;

    // The layout's outlets.
    void setOutlets(KXActivityInfoSeparatorView* separator, KXDestinationTableView* table);

protected:
    KXActivityJobRef job() const;
    // The layout both file jobs share: the job's fields, its source line and the table.
    QWidget* buildFileJobLayout(const QString& sourceLabel, const QString& sourceKeyPath, const QString& sourceAction);

private:
    QString mNibName;
    std::shared_ptr<KPArrayController> mDestinationPaths;
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
    QPointer<KXDestinationTableView> mDestinationPathsTable;
};

class KXActivityGeneralCopyJobInfoViewController : public KXActivityGeneralFileJobInfoViewController
{
    KP_OBJECT(KXActivityGeneralCopyJobInfoViewController)
public:
    KXActivityGeneralCopyJobInfoViewController();
    void viewDidLoad() override;
    // The source folder made current in the library; without one only the alert sound.
    void revealSourceFolderInLibrary();
    QWidget* buildLayout();
};

class KXActivityGeneralOffloadJobInfoViewController : public KXActivityGeneralFileJobInfoViewController
{
    KP_OBJECT(KXActivityGeneralOffloadJobInfoViewController)
public:
    KXActivityGeneralOffloadJobInfoViewController();
    void viewDidLoad() override;
    // "Offload (unverified)" when the oldest task's copy options skip verification exactly.
    void updateTitle();
    static QString titleForJob(const KXActivityJobRef& job);
    // The source path's folder opened in the file manager.
    void revealSourceResourceInFinder();
    void setRepresentedObject(const QVariant& object) override;
    QWidget* buildLayout();
};

class KXActivityGeneralVerifyJobInfoViewController : public KPViewController
{
    KP_OBJECT(KXActivityGeneralVerifyJobInfoViewController)
public:
    KXActivityGeneralVerifyJobInfoViewController() = default;
    void viewDidLoad() override;
    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    void revealFolderInFolderOutline();
    QWidget* buildLayout();

private:
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
};

// A view controller despite its name: the render job's configurations with the output files.
class KXActivityGeneralRenderJobInfoView : public KPViewController
{
    KP_OBJECT(KXActivityGeneralRenderJobInfoView)
public:
    KXActivityGeneralRenderJobInfoView();
    ~KXActivityGeneralRenderJobInfoView() override;
    void viewDidLoad() override;
    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    std::shared_ptr<KPArrayController> destinationPathsArrayController() const { return mConfigurations; }
    KXDestinationTableView* destinationPathsTable() const { return mDestinationPathsTable; }
    void revealSourceFolderInLibrary();
    // Only while a configuration is selected: the output file of the clicked row selected in
    // the file manager.
    void revealDestinationPathInFinder(int clickedRow);
    void setRepresentedObject(const QVariant& object) override;
    QWidget* buildLayout();

private:
    std::shared_ptr<KPArrayController> mConfigurations;
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
    QPointer<KXDestinationTableView> mDestinationPathsTable;
};

// Shared by the copy and render views: the source folder's project made current when it is not
// already, then the folder selected; no folder: the alert sound only.
void kxRevealSourceFolderInLibrary(const KXFolderRef& folder);
