#pragma once

#include "platform/ui/KPViewController.h"

#include <QList>
#include <QPointer>
#include <memory>

class KDBackupViewController;
class KDModelManager;
class QLineEdit;

// The user default of the folder where the sound files of clips are looked up.
inline const QString KXArchiveSoundFilePathKey = QStringLiteral("kxArchiveSoundFilePath");

// The backup pane (layout "KXPreferencesBackupView"): the data store's backup view for the
// application's model manager, filling the pane's host view.
class KXPreferencesBackupViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesBackupViewController)
public:
    // None: the shared model manager.
    explicit KXPreferencesBackupViewController(KDModelManager* modelManager = nullptr);
    ~KXPreferencesBackupViewController() override;
    QString nibName() const override { return QStringLiteral("KXPreferencesBackupView"); }

    QWidget* backupView() const { return mBackupView; }
    void setBackupView(QWidget* view) { mBackupView = view; }
    std::shared_ptr<KDBackupViewController> backupViewController() const { return mBackupViewController; }
    void setBackupViewController(std::shared_ptr<KDBackupViewController> controller);

    // Builds the backup view and puts it in the host view, once.
    void awakeFromNib();

protected:
    void viewDidLoad() override { awakeFromNib(); }

private:
    KDModelManager* mModelManager = nullptr;
    QPointer<QWidget> mBackupView;
    std::shared_ptr<KDBackupViewController> mBackupViewController;
};

// The label pane (layout "KXPreferencesLabelView"): the eight label names, and a button that
// puts the default names back.
class KXPreferencesLabelViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesLabelViewController)
public:
    QString nibName() const override { return QStringLiteral("KXPreferencesLabelView"); }
    void restoreDefautls();
    // The name fields, label 0 to 7, as the layout made them.
    QList<QLineEdit*> labelNameFields() const;
    void setLabelNameFields(const QList<QLineEdit*>& fields);
    // Shows the label controller's names.
    void reloadLabelNames();

private:
    QList<QPointer<QLineEdit>> mFields;
};

// The sound-file pane (layout "KXPreferencesKXArchiveView"): the chosen folder and a button that
// chooses another through the folder panel.
class KXPreferencesKXArchiveViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesKXArchiveViewController)
public:
    QString nibName() const override { return QStringLiteral("KXPreferencesKXArchiveView"); }
    // Runs the folder panel (from the chosen folder, else the home folder) and stores the folder
    // chosen; a cancelled or empty answer changes nothing.
    void browseSoundFilePath();
    QLineEdit* soundFilePathField() const;
    void setSoundFilePathField(QLineEdit* field);
    void reloadSoundFilePath();

private:
    QPointer<QLineEdit> mPathField;
};
