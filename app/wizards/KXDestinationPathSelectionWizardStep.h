#pragma once

#include "app/wizards/KXTableWizardStepController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectID.h"

#include <QPointer>
#include <functional>

class KDManagedObjectContext;
class KXCopyItem;
class KXDestinationPathEditorWizard;
class KXGeneralCopyOptions;
class KXVolumePlaceholder;
class QAbstractButton;

// The step in which the operator marks the volumes that copies go to, picks one destination path
// on each and sets the copy options (layout "KXDestinationPathSelectionView": the table, the
// add, remove and edit buttons and the collapsible options panel). One row per volume; every
// option is kept in the user defaults. Output "destinationPaths" (the marked rows' enabled
// paths on online volumes, in listing order) and "generalCopyOptions"; none while skipping.
// Main thread.
class KXDestinationPathSelectionWizardStep : public KXTableWizardStepController
{
    KP_OBJECT(KXDestinationPathSelectionWizardStep)

public:
    static inline const QString destinationPathsKey = QStringLiteral("destinationPaths");
    static inline const QString generalCopyOptionsKey = QStringLiteral("generalCopyOptions");
    static inline const QString enableChecksumCheckBoxKey = QStringLiteral("enableChecksumCheckBox");
    static inline const QString canRemoveDestinationPathKey = QStringLiteral("canRemoveDestinationPath");

    // Null when the layout cannot be loaded. The context is the model manager's main context
    // unless one is given.
    static std::shared_ptr<KXDestinationPathSelectionWizardStep> create(const QList<KPManagedObjectID>& destinationPathIDs,
                                                                        bool allowsMultipleSelection = true,
                                                                        bool showCopyOptions = true,
                                                                        KDManagedObjectContext* mainContext = nullptr);
    KXDestinationPathSelectionWizardStep();
    ~KXDestinationPathSelectionWizardStep() override;

    // The view's actions.
    void createNewDestinationPath(QObject* sender = nullptr);
    void removeDestinationPath(QObject* sender = nullptr);
    void editDestinationPath(QObject* sender = nullptr);
    void toggleAdvancedOptions(QObject* sender = nullptr);

    // Finds or lists the path for the folder (ending in "/") and selects it.
    void addNewDestinationPath(const QString& folderPath);
    void addDestinationPath(const KXDestinationPathRef& path);
    void selectDestinationPath(const KXDestinationPathRef& path);
    KXDestinationPathRef destinationPathForFilePath(const QString& path) const;
    std::shared_ptr<KXVolumePlaceholder> volumePlaceholderWithDiskUUID(const QString& diskUUID) const;
    void updateOutput() override;
    void updateSearchString() override;
    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    void resignActive() override;

    KXGeneralCopyOptions* options() const { return mOptions.get(); }
    QList<KPManagedObjectID> destinationPathIDs() const { return mDestinationPathIDs; }
    bool forceOverwrite() const { return mForceOverwrite; }
    void setForceOverwrite(bool value);
    bool generateReelFolderIcons() const { return mGenerateReelFolderIcons; }
    void setGenerateReelFolderIcons(bool value);
    bool colorFinderLabels() const { return mColorFinderLabels; }
    void setColorFinderLabels(bool value);
    bool skipFileVerification() const { return mSkipFileVerification; }
    void setSkipFileVerification(bool value);
    bool allowMultipleSelection() const { return mAllowMultipleSelection; }
    bool showCopyOptions() const { return mShowCopyOptions; }
    bool showWildcardEditor() const { return mShowWildcardEditor; }
    void setShowWildcardEditor(bool value);
    QString projectInfoKeyPath() const { return mProjectInfoKeyPath; }
    void setProjectInfoKeyPath(const QString& keyPath) { mProjectInfoKeyPath = keyPath; }
    QList<std::shared_ptr<KXCopyItem>> providedCopyItems() const { return mProvidedCopyItems; }
    // Hands the sample items over and lets the path editor open again.
    void setProvidedCopyItems(const QList<std::shared_ptr<KXCopyItem>>& items);
    // Drops the sample items and keeps the path editor closed ("Edit" off) until new ones come.
    void awaitProvidedCopyItems();
    bool canEditDestinationPath() const { return !mAwaitingCopyItems; }
    std::shared_ptr<KXDestinationPathEditorWizard> editorWizard() const { return mEditorWizard; }
    bool canRemoveDestinationPath() const;
    bool enableChecksumCheckBox() const { return !skip() && !mSkipFileVerification; }
    QList<std::shared_ptr<KXVolumePlaceholder>> volumePlaceholders() const;

    QWidget* destinationPathView() const { return mDestinationPathView; }
    QWidget* optionsView() const { return mOptionsView; }
    QAbstractButton* toggleAdvancedButton() const { return mToggleAdvancedButton; }
    void setOutletViews(QWidget* destinationPathView, QWidget* optionsView, QAbstractButton* toggleAdvancedButton);
    // The options panel shown or hidden as showCopyOptions says.
    void layoutOptionsPanel();

    // The folder (without a final "/") the chooser opens in.
    static QString folderChooserStartFolder();
    // The project a new path is linked to; the selection controller's current project by default.
    void setCurrentProjectProvider(std::function<KXFolderRef(KDManagedObjectContext*)> provider);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    bool initialize(const QList<KPManagedObjectID>& ids, bool multiple, bool showOptions, KDManagedObjectContext* context);
    void setupDestinationPaths(const QList<KPManagedObjectID>& ids);
    void registerForUserDefaults();
    void rowEnabledDidChange(KXVolumePlaceholder* row);
    void rowSelectedPathDidChange(KXVolumePlaceholder* row);
    void skipDidChange();
    void enumerationsDidChange();
    void showDestinationPathAlreadyExistsAlert();
    void setFlag(const QString& key, bool& field, bool value);
    void flagDidChange(const QString& key);
    QList<KXDestinationPathRef> listedPaths() const;
    void updateEditButton();

    std::shared_ptr<KXGeneralCopyOptions> mOptions;
    QList<KPManagedObjectID> mDestinationPathIDs;
    bool mForceOverwrite = false;
    bool mGenerateReelFolderIcons = false;
    bool mColorFinderLabels = false;
    bool mSkipFileVerification = false;
    bool mAllowMultipleSelection = true;
    bool mShowCopyOptions = false;
    bool mShowWildcardEditor = false;
    QString mProjectInfoKeyPath;
    QList<std::shared_ptr<KXCopyItem>> mProvidedCopyItems;
    bool mAwaitingCopyItems = false;
    std::shared_ptr<KXDestinationPathEditorWizard> mEditorWizard;
    QPointer<QWidget> mDestinationPathView;
    QPointer<QWidget> mOptionsView;
    QPointer<QAbstractButton> mToggleAdvancedButton;
    KDManagedObjectContext* mMainContext = nullptr;
    std::shared_ptr<KDManagedObjectContext> mMainContextHold;
    std::function<KXFolderRef(KDManagedObjectContext*)> mCurrentProjectProvider;
    std::vector<KPKeyValueObservation> mOwnObservations;
    std::unordered_map<const KXVolumePlaceholder*, std::vector<KPKeyValueObservation>> mRowObservations;
    KPKeyValueObservation mSelectionObservation;
    KPKeyValueObservation mSkippableObservation;
    std::vector<KPNotificationCenter::Token> mEnumObservers;
};
