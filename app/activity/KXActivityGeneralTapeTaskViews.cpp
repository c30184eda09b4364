/*
 * Builds the detail views of a tape archive task and a restore task and keeps them current. A
 * represented object of the matching task type goes to the view's load method, which makes sure
 * the layout exists, drops bindings to the previous task and binds the text fields to the new one
 * by key path. Folder texts are copied rather than bound, so the file display is refilled after a
 * load, on a change of the mounted volumes, when the application becomes active and, for a
 * restore, when the task finishes. The link buttons look up the current task at the moment of the
 * click.
 */
#include "app/activity/KXActivityGeneralTapeTaskViews.h"

#include "app/activity/KXActivityInfoForm.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXInfoPanelTextField.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveTask.h"
#include "model/KXRestoreTask.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPIsNotNilValueTransformer.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPopUpButton.h"
#include "shared/library/KXVolumeController.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The same key has to be passed to bind and unbind, so the names are kept here once.
const QString kxValue = QStringLiteral("value");
const QString kxEnabled = QStringLiteral("enabled");
const QString kxIcon = QStringLiteral("icon");

// Turns a bound object into a yes or no, which lets "enabled" follow whether the object at a key
// path exists.
KPBindingOptions kxIsNotNilOptions()
{
    KPBindingOptions options;
    options.valueTransformerName = KPIsNotNilValueTransformer::KPIsNotNilTransformerName;
    return options;
}

// A tool button serves as the light because its "icon" property can be bound. Without focus it
// stays out of the tab order; the 12 point icon sits in a fixed 16 point square.
QToolButton* kxStatusIconView(QWidget* parent)
{
    auto* icon = new QToolButton(parent);
    icon->setAutoRaise(true);
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setIconSize(QSize(12, 12));
    icon->setFixedSize(16, 16);
    return icon;
}

// A row of a file: its light, its folder and the reveal button.
QWidget* kxFileRow(QWidget* parent, QToolButton* icon, QWidget* text, QPushButton* reveal)
{
    // The text has the one stretch factor and takes the spare width, while the light and the
    // button stay at the top edge.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    layout->addWidget(reveal, 0, Qt::AlignTop);
    return row;
}

// Registered during static initialisation. The name has to equal the one the controller's
// constructor passes to its base, or the controller and its layout no longer match.
const KPLayoutRegistration gKXArchiveTaskLayout("KXActivityGeneralArchiveTaskInfoView",
                                                kxActivityLayoutBuilder<KXActivityGeneralArchiveTaskInfoViewController>());
const KPLayoutRegistration gKXRestoreTaskLayout("KXActivityGeneralRestoreTaskInfoView",
                                                kxActivityLayoutBuilder<KXActivityGeneralRestoreTaskInfoViewController>());

} // namespace

KXActivityGeneralTapeTaskInfoViewController::KXActivityGeneralTapeTaskInfoViewController(const QString& nibName)
    : KXDetailViewController(nibName), mActivationContext(std::make_unique<QObject>())
{
    // The callback ends in the derived view's display method, which returns at once while no task
    // is loaded, so a volume change before the first load does nothing.
    mVolumesObservation = KPNotificationObservation(KXMountedVolumesChangedNotification, nullptr,
                                                    [this](const KPNotification&) { mountedVolumesDidChange(); });
    // The context object limits the connection's life: Qt disconnects the lambda when the context
    // is destroyed with the controller, so the captured pointer is not used afterwards.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, mActivationContext.get(),
                     [this](Qt::ApplicationState state) {
                         // Files can come and go while another application is in front, so
                         // activation is handled like a volume change. Other application states
                         // are ignored.
                         if (state == Qt::ApplicationActive)
                             mountedVolumesDidChange();
                     });
}

KXActivityGeneralTapeTaskInfoViewController::~KXActivityGeneralTapeTaskInfoViewController() = default;

QString KXActivityGeneralTapeTaskInfoViewController::folderOfResource(const KXVideoResourceRef& resource)
{
    // A sequence has no single file path (asking for one logs an error).
    if (!resource || resource->isSequence())
        return {};
    const QString path = resource->absoluteFilePath();
    // Cuts at the last slash: "/Volumes/A/clip.mov" gives "/Volumes/A". A slash at index 0, as in
    // "/clip.mov", gives "/", because left(0) would be empty, and a path without a slash gives an
    // empty text.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

KXActivityGeneralArchiveTaskInfoViewController::KXActivityGeneralArchiveTaskInfoViewController()
    : KXActivityGeneralTapeTaskInfoViewController(QStringLiteral("KXActivityGeneralArchiveTaskInfoView"))
{
}

KXActivityGeneralArchiveTaskInfoViewController::~KXActivityGeneralArchiveTaskInfoViewController() = default;

// Stores the outlets that the load and display methods use. The rows are added unbound, since
// their bindings go to the task itself and change with it.
QWidget* KXActivityGeneralArchiveTaskInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    mSeparatorView = separator;
    mSeparatorView->setTitle(QStringLiteral("Archive Task"));
    KXActivityInfoForm form(view, *this);
    mClipName = form.addUnboundRow(QStringLiteral("Clip:"));
    mTapeSetName = form.addUnboundRow(QStringLiteral("Tape Set:"));
    mDestinationArchiveLabel = form.addUnboundRow(QStringLiteral("Archive:"));
    mErrorMessage = form.addUnboundRow(QStringLiteral("Error:"), KXActivityInfoForm::Kind::Error);
    mVideoResourceStatusIcon = kxStatusIconView(form.widget());
    mVideoResourceString = new KXInfoPanelTextField(form.widget());
    mVideoResourceString->setFixedHeight(int(KXInfoPanelTextField::heightForLines(1)));
    mVideoResourceString->awakeFromNib();
    QPushButton* reveal =
        KXActivityInfoForm::linkButton(QStringLiteral("Show File"), form.widget(), [this] { selectVideoResourceInFinder(); });
    mVideoResourceRevealInFinderButton = reveal;
    form.addWidgetRow(QStringLiteral("File:"),
                      kxFileRow(form.widget(), mVideoResourceStatusIcon, mVideoResourceString, reveal));
    QPushButton* clip =
        KXActivityInfoForm::linkButton(QStringLiteral("Show Clip"), form.widget(), [this] { selectVideoClipInProject(); });
    mSelectVideoClipInProjectButton = clip;
    form.addWidgetRow(QString(), clip);
    column->addWidget(form.widget());
    column->addStretch(1);
    return view;
}

void KXActivityGeneralArchiveTaskInfoViewController::setRepresentedObject(const QVariant& object)
{
    // The base takes the object first; the fields are loaded just for an archive task, and another
    // object leaves them untouched.
    KXDetailViewController::setRepresentedObject(object);
    if (const auto task = kpObjectFromValue<KXArchiveTask>(object))
        loadFieldsWithArchiveTask(task);
}

void KXActivityGeneralArchiveTaskInfoViewController::loadFieldsWithArchiveTask(const KXArchiveTaskRef& task)
{
    // The outlets below are set in buildLayout, so the view has to be loaded before the first of
    // them is dereferenced.
    view();
    // On the first load there is no earlier task and so nothing to unbind.
    if (mCurrentArchiveTask) {
        KPBinding::unbind(mSelectVideoClipInProjectButton, kxEnabled);
        mClipName->unbind(kxValue);
        mErrorMessage->unbind(kxValue);
        KPBinding::unbind(mVideoResourceStatusIcon, kxIcon);
        KPBinding::unbind(mVideoResourceRevealInFinderButton, kxEnabled);
    }
    // The strong reference keeps the task alive while fields are bound to its raw pointer. It is
    // replaced after the unbinding above, so the old task still exists while those bindings are
    // removed.
    mCurrentArchiveTask = task;
    if (!task)
        return;
    // Binding again replaces the binding to the previous task.
    mTapeSetName->bind(kxValue, task.get(), QStringLiteral("tapeSet.name"));
    mDestinationArchiveLabel->bind(kxValue, task.get(), QStringLiteral("destinationArchive.label"));
    // The clip button follows the owner of the source resource: without a resource or an owner
    // there is no clip to show, and the button is disabled.
    KPBinding::bind(mSelectVideoClipInProjectButton, kxEnabled, task.get(), QStringLiteral("sourceResource.owner"),
                    kxIsNotNilOptions());
    mClipName->bind(kxValue, task.get(), QStringLiteral("name"));
    mErrorMessage->bind(kxValue, task.get(), QStringLiteral("error"), KXActivityInfoForm::dashOptions());
    showVideoResource();
}

// Can run repeatedly for one task. It asks the task for its source resource again on each run and
// binds the light and the button to that resource rather than to the task.
void KXActivityGeneralArchiveTaskInfoViewController::showVideoResource()
{
    if (!mCurrentArchiveTask)
        return;
    const KXVideoResourceRef resource = mCurrentArchiveTask->sourceResource();
    if (resource) {
        KPBinding::bind(mVideoResourceStatusIcon, kxIcon, resource.get(), QStringLiteral("statusImage"));
        KPBinding::bind(mVideoResourceRevealInFinderButton, kxEnabled, resource.get(),
                        QStringLiteral("isOnlineAndNotMissing"));
    } else {
        KPBinding::unbind(mVideoResourceStatusIcon, kxIcon);
        KPBinding::unbind(mVideoResourceRevealInFinderButton, kxEnabled);
        // Icon and button are reset by hand, so that the look without a file does not depend on
        // what unbinding leaves behind.
        mVideoResourceStatusIcon->setIcon(QIcon());
        mVideoResourceRevealInFinderButton->setEnabled(false);
    }
    // The folder is a snapshot, not a binding, which is why a volume change has to run this method
    // again. Without a resource the text is empty.
    mVideoResourceString->setText(folderOfResource(resource));
    mVideoResourceString->sizeToFit();
}

void KXActivityGeneralArchiveTaskInfoViewController::selectVideoResourceInFinder()
{
    if (mCurrentArchiveTask)
        KXEntityDisplayExtensions::revealResourceInFinder(mCurrentArchiveTask->sourceResource());
}

void KXActivityGeneralArchiveTaskInfoViewController::selectVideoClipInProject()
{
    if (mCurrentArchiveTask)
        KXEntityDisplayExtensions::revealVideoClipInMainBrowser(mCurrentArchiveTask->sourceResource());
}

KXActivityGeneralRestoreTaskInfoViewController::KXActivityGeneralRestoreTaskInfoViewController()
    : KXActivityGeneralTapeTaskInfoViewController(QStringLiteral("KXActivityGeneralRestoreTaskInfoView"))
{
}

KXActivityGeneralRestoreTaskInfoViewController::~KXActivityGeneralRestoreTaskInfoViewController()
{
    // Ends the icon observations before the members are destroyed in turn.
    unbindPopUpItemImages();
}

// Lays out the placeholder, the pop-up and the single file row together in one column.
// showDestinationVideoResources later decides which of them are visible, so the three have to be
// created here even if the task has no file.
QWidget* KXActivityGeneralRestoreTaskInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    mSeparatorView = separator;
    mSeparatorView->setTitle(QStringLiteral("Restore Task"));
    KXActivityInfoForm form(view, *this);
    mClipName = form.addUnboundRow(QStringLiteral("Clip:"));
    mSourceArchiveLabel = form.addUnboundRow(QStringLiteral("Archive:"));
    mErrorMessage = form.addUnboundRow(QStringLiteral("Error:"), KXActivityInfoForm::Kind::Error);
    auto* files = new QWidget(form.widget());
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(2);
    mPlaceholder = new KXInfoPanelTextField(files);
    mPlaceholder->setText(QStringLiteral("No restored file yet"));
    mPlaceholder->setFixedHeight(int(KXInfoPanelTextField::heightForLines(1)));
    filesLayout->addWidget(mPlaceholder);
    mPopUpButton = new KPPopUpButton(files);
    // Choosing an item updates the reveal button. The pop-up is also the connection's context, so
    // the connection ends with it.
    QObject::connect(mPopUpButton.data(), &QComboBox::currentIndexChanged, mPopUpButton.data(),
                     [this] { destinationVideoResourcesPopUpButtonSelectionDidChange(mPopUpButton); });
    filesLayout->addWidget(mPopUpButton);
    mStatusIcon = kxStatusIconView(files);
    mFolderText = new KXInfoPanelTextField(files);
    mFolderText->setFixedHeight(int(KXInfoPanelTextField::heightForLines(1)));
    mFolderText->awakeFromNib();
    QPushButton* reveal = KXActivityInfoForm::linkButton(QStringLiteral("Show File"), files,
                                                         [this] { selectDestinationVideoResourcesInFinder(); });
    mRevealButton = reveal;
    filesLayout->addWidget(kxFileRow(files, mStatusIcon, mFolderText, reveal));
    form.addWidgetRow(QStringLiteral("Restored:"), files);
    QPushButton* clip =
        KXActivityInfoForm::linkButton(QStringLiteral("Show Clip"), form.widget(), [this] { selectVideoClipInProject(); });
    mSelectVideoClipInProjectButton = clip;
    form.addWidgetRow(QString(), clip);
    column->addWidget(form.widget());
    column->addStretch(1);
    return view;
}

void KXActivityGeneralRestoreTaskInfoViewController::setRepresentedObject(const QVariant& object)
{
    KXDetailViewController::setRepresentedObject(object);
    if (const auto task = kpObjectFromValue<KXRestoreTask>(object))
        loadFieldsWithRestoreTask(task);
}

void KXActivityGeneralRestoreTaskInfoViewController::loadFieldsWithRestoreTask(const KXRestoreTaskRef& task)
{
    // Loads the layout first, because the outlets used below are set in buildLayout.
    view();
    if (mCurrentRestoreTask) {
        mSourceArchiveLabel->unbind(kxValue);
        KPBinding::unbind(mSelectVideoClipInProjectButton, kxEnabled);
        mClipName->unbind(kxValue);
        mErrorMessage->unbind(kxValue);
        KPBinding::unbind(mRevealButton, kxEnabled);
        KPBinding::unbind(mStatusIcon, kxIcon);
    }
    // The old task is no longer watched before the new one takes its place. A null task therefore
    // leaves no observation behind.
    mFinishedObservation.reset();
    mCurrentRestoreTask = task;
    if (!task)
        return;
    mSourceArchiveLabel->bind(kxValue, task.get(), QStringLiteral("sourceArchive.label"));
    // The clip is reached through the archive's resource, the same path that
    // selectVideoClipInProject takes.
    KPBinding::bind(mSelectVideoClipInProjectButton, kxEnabled, task.get(), QStringLiteral("sourceArchive.resource.owner"),
                    kxIsNotNilOptions());
    mClipName->bind(kxValue, task.get(), QStringLiteral("name"));
    mErrorMessage->bind(kxValue, task.get(), QStringLiteral("error"), KXActivityInfoForm::dashOptions());
    // The restored files appear when the task finishes.
    mFinishedObservation = kpObserve(
        task.get(), QStringLiteral("isFinished"), 0, [this](const QString&, KPObject* object, const KPKeyValueChange&) {
            // The finished state is read anew from the object, so a change to false is ignored,
            // and so is a report from a task that is no longer the current one.
            if (object == mCurrentRestoreTask.get() && object->valueForKey(QStringLiteral("isFinished")).toBool())
                showDestinationVideoResources();
        });
    // Fills the display at once, which covers a task that had finished before it was loaded;
    // without files this shows the placeholder.
    showDestinationVideoResources();
}

QList<KXVideoResourceRef> KXActivityGeneralRestoreTaskInfoViewController::sortRestartedByObjectsByCreationDate() const
{
    // The list is a local copy, so sorting leaves the task's own order alone. Entries must not be
    // null, since the comparison dereferences them.
    QList<KXVideoResourceRef> files =
        mCurrentRestoreTask ? mCurrentRestoreTask->destinationVideoResources() : QList<KXVideoResourceRef>();
    // The stable sort keeps files with equal dates in the task's order, so a rebuilt pop-up does
    // not shuffle them.
    std::stable_sort(files.begin(), files.end(), [](const KXVideoResourceRef& a, const KXVideoResourceRef& b) {
        return a->fileCreationDate() < b->fileCreationDate();
    });
    return files;
}

void KXActivityGeneralRestoreTaskInfoViewController::unbindPopUpItemImages()
{
    // Destroying the observations ends them.
    mPopUpItemImages.clear();
}

int KXActivityGeneralRestoreTaskInfoViewController::popUpItemImageBindingCount() const
{
    return int(std::count_if(mPopUpItemImages.begin(), mPopUpItemImages.end(),
                             [](const KPKeyValueObservation& binding) { return binding.isActive(); }));
}

// Chooses between three displays by the number of files: none shows the placeholder, one shows the
// light with its folder, and two or more show the pop-up with one item per file. Each branch sets
// the visibility of all four widgets, or the shared line above it does, so the display can change
// from one to another in either direction.
void KXActivityGeneralRestoreTaskInfoViewController::showDestinationVideoResources()
{
    if (!mCurrentRestoreTask)
        return;
    const QList<KXVideoResourceRef> files = sortRestartedByObjectsByCreationDate();
    if (files.isEmpty()) {
        mPlaceholder->show();
        mPopUpButton->hide();
        mFolderText->hide();
        mStatusIcon->hide();
        // The binding goes first, otherwise a later change of the previous file could enable the
        // button again.
        KPBinding::unbind(mRevealButton, kxEnabled);
        mRevealButton->setEnabled(false);
        return;
    }
    mPlaceholder->hide();
    if (files.size() == 1) {
        mPopUpButton->hide();
        mFolderText->show();
        mStatusIcon->show();
        const KXVideoResourceRef file = files.first();
        // A single file has its light and button bound to it, so they follow its state without
        // another run of this method.
        KPBinding::bind(mStatusIcon, kxIcon, file.get(), QStringLiteral("statusImage"));
        mFolderText->setText(folderOfResource(file));
        mFolderText->sizeToFit();
        KPBinding::bind(mRevealButton, kxEnabled, file.get(), QStringLiteral("isOnlineAndNotMissing"));
        return;
    }
    mPopUpButton->show();
    mFolderText->hide();
    mStatusIcon->hide();
    // The items' image bindings go with the items.
    unbindPopUpItemImages();
    // Clearing the pop-up and adding its first item both change the current index. With the
    // signals blocked the handler does not run on a half-filled list; it is called once at the end
    // instead.
    const QSignalBlocker quiet(mPopUpButton.data());
    mPopUpButton->clear();
    for (const KXVideoResourceRef& file : files) {
        const QString folder = folderOfResource(file);
        // The file travels with its item as the represented object, so a selection leads back to
        // the file even when two items have the same folder as title.
        mPopUpButton->addItemWithTitle(folder, KPAttributedString(folder), kpObjectValue(file));
        // The new item is the last one. Its index is captured by the observation below and holds
        // because items are not inserted or removed singly, and a rebuild drops the old
        // observations first.
        const int item = mPopUpButton->count() - 1;
        mPopUpButton->setItemIcon(item, file->valueForKey(QStringLiteral("statusImage")).value<QIcon>());
        QPointer<KPPopUpButton> popUp = mPopUpButton;
        mPopUpItemImages.push_back(
            kpObserve(file.get(), QStringLiteral("statusImage"), 0,
                      [popUp, item](const QString&, KPObject* object, const KPKeyValueChange&) {
                          // The guarded pointer covers a pop-up destroyed before the observation,
                          // and the count check an index past its end.
                          if (popUp && item < popUp->count())
                              popUp->setItemIcon(item, object->valueForKey(QStringLiteral("statusImage")).value<QIcon>());
                      }));
    }
    destinationVideoResourcesPopUpButtonSelectionDidChange(mPopUpButton);
}

// Mirrors the three displays: nothing without files, the one file directly, and otherwise the file
// of the pop-up's current item, as the pop-up is filled just for two or more.
KXVideoResourceRef KXActivityGeneralRestoreTaskInfoViewController::selectedDestinationVideoResource() const
{
    const QList<KXVideoResourceRef> files = sortRestartedByObjectsByCreationDate();
    if (files.isEmpty())
        return nullptr;
    if (files.size() == 1)
        return files.first();
    return kpObjectFromValue<KXVideoResource>(mPopUpButton->representedObject(mPopUpButton->currentIndex()));
}

void KXActivityGeneralRestoreTaskInfoViewController::destinationVideoResourcesPopUpButtonSelectionDidChange(KPPopUpButton* sender)
{
    if (!sender)
        return;
    const auto file = kpObjectFromValue<KXVideoResource>(sender->representedObject(sender->currentIndex()));
    // The button may still be bound to a single file from an earlier display. It is unbound first,
    // then set once from the chosen file; a volume change or activation refreshes it by rebuilding
    // the pop-up.
    KPBinding::unbind(mRevealButton, kxEnabled);
    mRevealButton->setEnabled(file && file->isOnlineAndNotMissing());
}

void KXActivityGeneralRestoreTaskInfoViewController::selectVideoClipInProject()
{
    if (!mCurrentRestoreTask)
        return;
    const KXArchiveRef archive = mCurrentRestoreTask->sourceArchive();
    // A restore task has no direct source resource, so the clip comes from the archive it reads.
    // Without an archive a null resource is handed on.
    KXEntityDisplayExtensions::revealVideoClipInMainBrowser(archive ? archive->resource() : nullptr);
}

void KXActivityGeneralRestoreTaskInfoViewController::selectDestinationVideoResourcesInFinder()
{
    // Without files, or without a chosen item, the click does nothing.
    if (const KXVideoResourceRef file = selectedDestinationVideoResource())
        KXEntityDisplayExtensions::revealResourceInFinder(file);
}
