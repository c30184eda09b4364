/*
 * Shows a line of counts that follows the selection controller. The constructor loads the layout,
 * which hands over the label, then observes four keys and writes the first text. Later changes go
 * through scheduleUpdate(), which merges a burst of them into one main-thread call of
 * updateStatus(). That method reads all counts afresh and passes them through countOfFiles() and
 * statusText(), so no count is kept between updates.
 */
#include "app/activity/KXStatusBarViewController.h"

#include "model/KXFolder.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QSet>

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The status text in light grey over a black copy one point higher (the offset (0, 1) is y-up).
QWidget* kxBuildStatusBarView(KPResponder& owner)
{
    // The layout can only fill a controller of this type; any other owner gets no view.
    auto* controller = dynamic_cast<KXStatusBarViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("statusBarView"));
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(8, 2, 8, 2);
    auto* field = new QLabel;
    field->setObjectName(QStringLiteral("statusTextField"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f));
    field->setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(field);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(0);
    shadow->setOffset(0, -1);
    field->setGraphicsEffect(shadow);
    layout->addWidget(field, 1, Qt::AlignCenter);
    controller->setStatusTextField(field);
    return root;
}

// The name must match what nibName() returns.
const KPLayoutRegistration kKXStatusBarViewLayout("KXStatusBarView", kxBuildStatusBarView);

} // namespace

KXStatusBarViewController::KXStatusBarViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXSelectionController::sharedController())
{
    // Loads the layout first, so that the label is set before updateStatus() writes to it.
    view();
    for (const char* key : {"currentFolder", "versions", "selectedVersions", "isHidingResiduals"})
        mObservations.push_back(
            kpObserve(mSelection.get(), QString::fromLatin1(key), 0, [this](auto&&...) { scheduleUpdate(); }));
    updateStatus();
}

KXStatusBarViewController::~KXStatusBarViewController()
{
    *mAlive = false;
    // Ends the observations before the members their callback uses are destroyed.
    mObservations.clear();
}

void KXStatusBarViewController::scheduleUpdate()
{
    // One queued call is enough for several changes, since it reads the counts when it runs.
    if (mUpdateScheduled)
        return;
    mUpdateScheduled = true;
    const std::weak_ptr<bool> alive = mAlive;
    // The counts are read once the selection controller has finished its change.
    KPMainThread::perform([this, alive] {
        // mAlive is owned by the controller alone, so an expired pointer means the controller is
        // gone and no member may be touched.
        if (alive.expired())
            return;
        // Cleared before the update, so a change made from here on queues a new call.
        mUpdateScheduled = false;
        updateStatus();
    });
}

// With 2 selected, 5 listed and 8 in the folder, the text is "2 of 5 versions selected (3 hidden)"
// while residuals are hidden, and without the bracket otherwise.
QString KXStatusBarViewController::statusText(qsizetype selected, qsizetype listed, qsizetype inFolder, bool hidingResiduals)
{
    // Without a current folder nothing is in it: the hidden count never goes below 0.
    if (hidingResiduals)
        return QStringLiteral("%1 of %2 versions selected (%3 hidden)")
            .arg(selected)
            .arg(listed)
            .arg(std::max<qsizetype>(0, inFolder - listed));
    return QStringLiteral("%1 of %2 versions selected").arg(selected).arg(listed);
}

// Three versions, two sharing an owner and one without any, count as 1 + 1 = 2. Null entries are
// skipped.
qsizetype KXStatusBarViewController::countOfFiles(const QList<KXVersionRef>& versions)
{
    // A file's versions in several folders of a project (its bin's and its camera roll's) are
    // one row of the table, and one file.
    QSet<const void*> owners;
    qsizetype ownerless = 0;
    for (const KXVersionRef& version : versions) {
        if (!version)
            continue;
        if (const KXResourceOwnerRef owner = version->owner())
            owners.insert(owner.get());
        else
            ++ownerless;
    }
    return owners.size() + ownerless;
}

void KXStatusBarViewController::updateStatus()
{
    // An absent list counts as an empty one.
    const qsizetype selected = countOfFiles(mSelection->selectedVersions().value_or(QList<KXVersionRef>{}));
    const qsizetype listed = countOfFiles(mSelection->versions().value_or(QList<KXVersionRef>{}));
    const KXFolderRef folder = mSelection->currentFolder();
    const qsizetype inFolder = folder ? countOfFiles(folder->versions()) : 0;
    if (mStatusTextField)
        mStatusTextField->setText(statusText(selected, listed, inFolder, mSelection->isHidingResiduals()));
}
