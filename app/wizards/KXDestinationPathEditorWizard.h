#pragma once

#include "app/wizards/KXWizardDelegate.h"
#include "app/wizards/KXWizardStepController.h"
#include "model/KXModelForward.h"
#include "wildcards/ui/KXTokenView.h"

#include <QList>
#include <memory>

class KPAttributedString;
class KXCopyItem;
class KXDestinationPathEditorWizard;
class KXWizardSheetController;

// Told when the editor has stored its edit.
class KXDestinationPathEditorWizardDelegate
{
public:
    virtual ~KXDestinationPathEditorWizardDelegate() = default;
    virtual void destinationPathEditorWizardDidFinish(KXDestinationPathEditorWizard& editor) = 0;
};

// The editor's only step (layout "KXDestinationPathEditorView"): a token view over the path's
// pattern, whose wildcards are tried against sample copy items, one per file about to be
// copied. Output "destinationPathString" (the plain pattern) and
// "attributedDestinationPathString" (a KPAttributedString). Main thread.
class KXDestinationPathEditorWizardStep : public KXWizardStepController, public KXTokenViewDelegate
{
    KP_OBJECT(KXDestinationPathEditorWizardStep)

public:
    static inline const QString destinationPathStringKey = QStringLiteral("destinationPathString");
    static inline const QString attributedDestinationPathStringKey = QStringLiteral("attributedDestinationPathString");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXDestinationPathEditorWizardStep> create(const KXDestinationPathRef& path,
                                                                     const QList<std::shared_ptr<KXCopyItem>>& copyItems);
    KXDestinationPathEditorWizardStep(const KXDestinationPathRef& path, const QList<std::shared_ptr<KXCopyItem>>& copyItems);
    ~KXDestinationPathEditorWizardStep() override;

    KXTokenView* tokenView() const { return mTokenView.get(); }
    void setTokenView(std::unique_ptr<KXTokenView> view);
    KXDestinationPathRef destinationPath() const { return mDestinationPath; }
    QList<std::shared_ptr<KXCopyItem>> copiItems() const { return mCopyItems; }

    void awakeFromNib();
    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    void updateOutput();

    // The example of a token: the first copy item's value, plain; else the parser's placeholder
    // against the first item, in light grey.
    KPAttributedString exampleForToken(const KXTokenRef& token) const;
    // "n / m": in how many of the m copy items the token resolves; dark red for none, orange for
    // some, black for all.
    KPAttributedString availabilityForToken(const KXTokenRef& token) const;

    void tokenViewDidChangeStringValue(KXTokenView& view, const QString& stringValue) override;
    QString tokenViewStringForToken(KXTokenView& view, const KXTokenRef& token) override;
    QString tokenViewStatusTextForToken(KXTokenView& view, const KXTokenRef& token) override;
    QColor tokenViewColorForToken(KXTokenView& view, const KXTokenRef& token, const QString& column) override;

private:
    KXDestinationPathRef mDestinationPath;
    QList<std::shared_ptr<KXCopyItem>> mCopyItems;
    std::unique_ptr<KXTokenView> mTokenView;
};

// Edits one destination path's naming pattern in a one-step sheet; "OK" stores the pattern
// (with a final "/") in the library, "Cancel" leaves the path as it was.
class KXDestinationPathEditorWizard : public KXWizardDelegate,
                                      public std::enable_shared_from_this<KXDestinationPathEditorWizard>
{
public:
    // Null when the step cannot be made.
    static std::shared_ptr<KXDestinationPathEditorWizard> create(const KXDestinationPathRef& path,
                                                                 const QList<std::shared_ptr<KXCopyItem>>& copyItems);
    ~KXDestinationPathEditorWizard() override;

    // Shows the sheet on the window of the step's view.
    void startWizard(KXWizardStepController* step);
    void startWizardOnWindow(QWidget* window);

    std::shared_ptr<KXWizardSheetController> wizardSheetController() const { return mWizardSheetController; }
    std::shared_ptr<KXDestinationPathEditorWizardStep> destinationPathEditorWizardStepController() const { return mStep; }
    KXDestinationPathRef editedDestinationPath() const { return mEditedDestinationPath; }
    KXDestinationPathEditorWizardDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXDestinationPathEditorWizardDelegate* delegate) { mDelegate = delegate; }

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QUrl wizardHelpButtonUrlForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    void wizardDidFinish(KXWizardViewController& wizard) override;

    // The edit into the path: a final "/" added where missing, in one transaction.
    static void storePattern(const KXDestinationPathRef& path, QString pattern, KPAttributedString attributed);

private:
    KXDestinationPathEditorWizard() = default;

    std::shared_ptr<KXWizardSheetController> mWizardSheetController;
    std::shared_ptr<KXDestinationPathEditorWizardStep> mStep;
    KXDestinationPathRef mEditedDestinationPath;
    KXDestinationPathEditorWizardDelegate* mDelegate = nullptr;
};
