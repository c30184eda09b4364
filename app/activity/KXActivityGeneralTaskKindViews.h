#pragma once

#include "app/browser/KXDetailViewController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <memory>

class KPArrayController;
class KXActivityInfoSeparatorView;
class KXDestinationTableView;
class QWidget;

// What the copy and render task views share: a destination table whose rows grow for long
// paths inside a box that grows to hold every row, and whose reveal button shows only for a
// destination that is on disk.
class KXActivityGeneralDestinationTaskInfoViewController : public KXDetailViewController
{
    KP_OBJECT(KXActivityGeneralDestinationTaskInfoViewController)
public:
    KXActivityGeneralDestinationTaskInfoViewController(const QString& nibName, const QString& pathKeyPath,
                                                       const QString& statusKeyPath);
    ~KXActivityGeneralDestinationTaskInfoViewController() override;

    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    KXDestinationTableView* destinationTable() const { return mTable; }
    QWidget* destinationBox() const { return mBox; }
    std::shared_ptr<KPArrayController> rowsArrayController() const { return mRows; }

    // The destination of a row object (the path itself, or a configuration's).
    virtual KXDestinationPathRef destinationOfRow(const QVariant& row) const = 0;
    virtual bool destinationPathExists(const KXDestinationPathRef& path) const;
    // Fits the box to the rows: max(sum of row height + spacing, 28) + 20.
    void updateTableViewFrame();
    // The clicked row's destination file selected in the file manager; nothing outside the rows.
    void revealDestinationPathInFinder(int clickedRow);
    void setRepresentedObject(const QVariant& object) override;
    void viewDidLoad() override;
    QWidget* buildLayout();

protected:
    // The rows of the shown task.
    virtual QVariantList rowsOfTask(const QVariant& task) const = 0;
    virtual void addTaskRows(class KXActivityInfoForm& form) = 0;
    virtual void awakeFromNib() = 0;
    KXActivityTaskRef task() const;

private:
    QString mPathKeyPath;
    QString mStatusKeyPath;
    std::shared_ptr<KPArrayController> mRows;
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
    QPointer<KXDestinationTableView> mTable;
    QPointer<QWidget> mBox;
};

class KXActivityGeneralCopyTaskInfoViewController : public KXActivityGeneralDestinationTaskInfoViewController
{
    KP_OBJECT(KXActivityGeneralCopyTaskInfoViewController)
public:
    KXActivityGeneralCopyTaskInfoViewController();
    std::shared_ptr<KPArrayController> destinationPathsArrayController() const { return rowsArrayController(); }
    KXDestinationTableView* destinationResourceTable() const { return destinationTable(); }

    // "Copy Task (unverified)" when the copy options skip verification exactly.
    void updateTitle();
    static QString titleForTask(const KXCopyTaskRef& task);
    bool destinationPathHasCorrespondingResource(const KXDestinationPathRef& path) const;
    bool destinationPathExists(const KXDestinationPathRef& path) const override;
    KXDestinationPathRef destinationOfRow(const QVariant& row) const override;
    void selectVideoClipInProject();
    void revealSourceResourceInFinder();
    void setRepresentedObject(const QVariant& object) override;

protected:
    QVariantList rowsOfTask(const QVariant& task) const override;
    void addTaskRows(KXActivityInfoForm& form) override;
    void awakeFromNib() override { updateTitle(); }
};

class KXActivityGeneralRenderTaskInfoViewController : public KXActivityGeneralDestinationTaskInfoViewController
{
    KP_OBJECT(KXActivityGeneralRenderTaskInfoViewController)
public:
    KXActivityGeneralRenderTaskInfoViewController();
    std::shared_ptr<KPArrayController> configurationsArrayController() const { return rowsArrayController(); }
    KXDestinationTableView* configurationsTable() const { return destinationTable(); }
    KXDestinationPathRef destinationOfRow(const QVariant& row) const override;
    // The render task's first source resource.
    static KXVideoResourceRef firstSourceResource(const KXRenderTaskRef& task);
    void selectVideoClipInProject();
    void revealSourceResourceInFinder();

protected:
    QVariantList rowsOfTask(const QVariant& task) const override;
    void addTaskRows(KXActivityInfoForm& form) override;
    void awakeFromNib() override;
};

class KXActivityGeneralVerifyTaskInfoViewController : public KXDetailViewController
{
    KP_OBJECT(KXActivityGeneralVerifyTaskInfoViewController)
public:
    KXActivityGeneralVerifyTaskInfoViewController();
    KXActivityInfoSeparatorView* separatorView() const { return mSeparatorView; }
    void revealVerifiedResourceInFinder();
    void viewDidLoad() override;
    QWidget* buildLayout();

private:
    QPointer<KXActivityInfoSeparatorView> mSeparatorView;
};
