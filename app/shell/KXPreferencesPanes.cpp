/*
 * Builds the backup, label and sound-file panes of the preferences and runs their controllers.
 * Each layout function checks that its owner is the matching controller, makes the widgets and
 * hands them to it; the label and sound-file panes are then filled through the controller's reload
 * method. Names and folder live in the user defaults or the label controller, so an action changes
 * the stored value first and reloads the widgets after. The controllers hold the widgets through
 * QPointer, which turns null when a pane is deleted.
 */
#include "app/shell/KXPreferencesPanes.h"

#include "datastore/ui/KDBackupViewController.h"
#include "model/KXLabelController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXPreferencesBackupViewController, KPViewController);
KP_REGISTER_CLASS(KXPreferencesLabelViewController, KPViewController);
KP_REGISTER_CLASS(KXPreferencesKXArchiveViewController, KPViewController);

namespace {

QWidget* kxBuildBackupPane(KPResponder& owner)
{
    // A layout can only fill the controller type it was made for; with another owner the result is
    // null and no widget has been created.
    auto* controller = dynamic_cast<KXPreferencesBackupViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    pane->resize(560, 420);
    auto* layout = new QVBoxLayout(pane);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("backupView"));
    layout->addWidget(host, 1);
    // The host has to be handed over before awakeFromNib runs, which does nothing without it.
    controller->setBackupView(host);
    return pane;
}

QWidget* kxBuildLabelPane(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXPreferencesLabelViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* form = new QFormLayout;
    QList<QLineEdit*> fields;
    const QStringList keys = KXLabelController::sharedController().labelKeys();
    for (int index = 0; index < 8; ++index) {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("label%1").arg(index));
        // Should the controller list fewer than eight keys, the name is made up from the index,
        // such as "label3". The lambda below cuts off the five letters of "label" to get the index
        // back, so "label3" gives 3; a key of another shape would break that.
        const QString key = keys.value(index, QStringLiteral("label%1").arg(index));
        // A name typed in becomes the user's name of that label.
        QObject::connect(field, &QLineEdit::editingFinished, field, [field, key] {
            // editingFinished also fires when the field is left without an edit. Without this
            // comparison, tabbing through the pane would store each default name as the user's
            // own.
            if (field->text() != KXLabelController::sharedController().labelValueAtIndex(key.mid(5).toInt()))
                KPUserDefaults::standardUserDefaults().setString(field->text(), key);
        });
        form->addRow(QStringLiteral("Label %1:").arg(index), field);
        fields.append(field);
    }
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* restore = new QPushButton(QStringLiteral("Restore Defaults"));
    restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    // The controller is captured as a plain pointer, so it must live as long as the button can be
    // clicked.
    QObject::connect(restore, &QPushButton::clicked, restore, [controller] { controller->restoreDefautls(); });
    buttons->addWidget(restore);
    layout->addLayout(buttons);
    pane->resize(510, 300);
    // The fields go in first, because reloadLabelNames fills only those the controller already
    // holds.
    controller->setLabelNameFields(fields);
    controller->reloadLabelNames();
    return pane;
}

QWidget* kxBuildArchivePane(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXPreferencesKXArchiveViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sound Files:")));
    auto* path = new QLineEdit;
    path->setObjectName(QStringLiteral("soundFilePathField"));
    // The path changes only through the folder panel, so the field has no editing handler that
    // stores text.
    path->setReadOnly(true);
    row->addWidget(path, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse…"));
    browse->setObjectName(QStringLiteral("browseSoundFilePathButton"));
    QObject::connect(browse, &QPushButton::clicked, browse, [controller] { controller->browseSoundFilePath(); });
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);
    pane->resize(510, 90);
    controller->setSoundFilePathField(path);
    controller->reloadSoundFilePath();
    return pane;
}

// These static objects tie each layout name to its builder when the program starts. The names must
// equal what nibName() returns in the controllers.
const KPLayoutRegistration kKXBackupPaneLayout("KXPreferencesBackupView", kxBuildBackupPane);
const KPLayoutRegistration kKXLabelPaneLayout("KXPreferencesLabelView", kxBuildLabelPane);
const KPLayoutRegistration kKXArchivePaneLayout("KXPreferencesKXArchiveView", kxBuildArchivePane);

} // namespace

KXPreferencesBackupViewController::KXPreferencesBackupViewController(KDModelManager* modelManager)
    : mModelManager(modelManager)
{
}

// Lets go of the backup controller before the base class is destroyed; anyone else who holds the
// shared pointer keeps it alive.
KXPreferencesBackupViewController::~KXPreferencesBackupViewController()
{
    mBackupView.clear();
    mBackupViewController.reset();
}

// A controller set before awakeFromNib replaces the one it would make, and its view is then not
// put in the host by that method.
void KXPreferencesBackupViewController::setBackupViewController(std::shared_ptr<KDBackupViewController> controller)
{
    mBackupViewController = std::move(controller);
}

void KXPreferencesBackupViewController::awakeFromNib()
{
    // Repeated calls stop here once a controller exists. A call without a host leaves nothing
    // behind, so a later one can still build the view.
    if (mBackupViewController || !mBackupView)
        return;
    KDModelManager* manager = mModelManager ? mModelManager : KXModelManager::sharedModelManager().get();
    mBackupViewController = std::make_shared<KDBackupViewController>(manager);
    if (QWidget* shown = mBackupViewController->view())
        kdFillContainer(mBackupView, shown);
}

// A deleted field stays in the list as null, so that a position still equals its label number.
QList<QLineEdit*> KXPreferencesLabelViewController::labelNameFields() const
{
    QList<QLineEdit*> fields;
    for (const QPointer<QLineEdit>& field : mFields)
        fields.append(field.data());
    return fields;
}

void KXPreferencesLabelViewController::setLabelNameFields(const QList<QLineEdit*>& fields)
{
    mFields.clear();
    for (QLineEdit* field : fields)
        mFields.append(field);
}

void KXPreferencesLabelViewController::reloadLabelNames()
{
    KXLabelController& labels = KXLabelController::sharedController();
    // The position in mFields is the label index. setText does not emit editingFinished, so
    // showing a name does not store it.
    for (qsizetype index = 0; index < mFields.size(); ++index)
        if (mFields.at(index))
            mFields.at(index)->setText(labels.labelValueAtIndex(index));
}

void KXPreferencesLabelViewController::restoreDefautls()
{
    KXLabelController::sharedController().restoreDefaults();
    reloadLabelNames();
}

void KXPreferencesKXArchiveViewController::reloadSoundFilePath()
{
    if (mPathField)
        mPathField->setText(KPUserDefaults::standardUserDefaults().stringForKey(KXArchiveSoundFilePathKey));
}

void KXPreferencesKXArchiveViewController::browseSoundFilePath()
{
    KPOpenPanelOptions options;
    options.canCreateDirectories = false;
    options.canChooseFiles = false;
    options.allowsMultipleSelection = false;
    options.canChooseDirectories = true;
    options.title = QStringLiteral("Choose Sound File Path");
    options.prompt = QStringLiteral("Choose");
    const QString stored = KPUserDefaults::standardUserDefaults().stringForKey(KXArchiveSoundFilePathKey);
    // The panel starts in the stored folder, or in the home folder when none is stored.
    options.directory = stored.isEmpty() ? QDir::homePath() : stored;
    const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(options, view() ? view()->window() : nullptr);
    // Cancelling, an empty list and an empty path all leave the stored folder as it was.
    if (result.response != KPModalResponseOK || result.paths.isEmpty() || result.paths.last().isEmpty())
        return;
    KPUserDefaults::standardUserDefaults().setString(result.paths.last(), KXArchiveSoundFilePathKey);
    reloadSoundFilePath();
}

QLineEdit* KXPreferencesKXArchiveViewController::soundFilePathField() const
{
    return mPathField;
}

void KXPreferencesKXArchiveViewController::setSoundFilePathField(QLineEdit* field)
{
    mPathField = field;
}
