/*
 * Builds and drives the pane that shows and edits the flag, stars, label and comment of the clips
 * behind the selected versions. Data flows two ways: observers on the selection controller call
 * selectionDidChange, which refills the widgets, while widget signals lead to an action that
 * writes to the selected versions in one transaction. Refilling uses setters that don't fire the
 * signals wired to editing, so showing a value does not write it back. The layout builders fill
 * the outlets, so the view must be loaded before the pane can show anything. Cue points go to
 * KXCuePointsController, and the comment panel calls back into the pane to store its text.
 */
#include "app/info/KXUserInfoViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/playback/KXCuePointsController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXLabelController.h"
#include "model/KXResourceOwner.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

KP_REGISTER_CLASS(KXCommentEditPanelController, KXSimpleEditPanelController);
KP_REGISTER_CLASS(KXUserInfoViewController, KPViewController);

namespace {
// The four key paths share the prefix "currentVersion.owner", by which selectionDidChange tells a
// changed value from a changed selection. A path added here without that prefix would reset the
// pane on value changes while several versions are selected.
const QString kxUserInfoFlag = QStringLiteral("currentVersion.owner.userInfo.flag");
const QString kxUserInfoRating = QStringLiteral("currentVersion.owner.userInfo.rating");
const QString kxUserInfoLabel = QStringLiteral("currentVersion.owner.userInfo.label");
const QString kxUserInfoComment = QStringLiteral("currentVersion.owner.userInfo.comment");
const QString kxClearOffImage = QStringLiteral("ratingclearoff_white_noOutline.png");
const QString kxClearOnImage = QStringLiteral("ratingclearon_white_noOutline.png");
// Compared with the pop-up's row index. It matches the "Edit…" row only while labelValues()
// returns eight titles (rows 0 to 7), because updateLabelValues appends "Edit…" after them.
constexpr int kxEditLabelTag = 8;
// Both the number of stars drawn and the highest rating that is stored.
constexpr int kxStarCount = 5;
constexpr int kxStarSize = 16;

// Holds the replaceable action in a function-local static, so it exists from the first use on. It
// is returned by reference because setLabelPreferencesOpener assigns through it; an empty function
// means the preferences window is opened instead.
std::function<void()>& kxLabelPreferencesOpener()
{
    static std::function<void()> opener;
    return opener;
}

// A missing selection becomes an empty list, and null entries are dropped, so callers may
// dereference what they get and need to test only for emptiness.
QList<KXVersionRef> kxSelectedVersions(const KXSelectionController& selection)
{
    QList<KXVersionRef> versions = selection.selectedVersions().value_or(QList<KXVersionRef>());
    versions.removeAll(nullptr);
    return versions;
}

KXUserInfoRef kxUserInfoOf(const KXResourceOwnerRef& owner)
{
    return owner ? owner->userInfo() : nullptr;
}

// A version without an owner, or an owner without user info, gives null. Callers skip such
// versions rather than stop at them.
KXUserInfoRef kxUserInfoOf(const KXVersionRef& version)
{
    return version ? kxUserInfoOf(version->owner()) : nullptr;
}

// The edits of this pane are unnamed, saved transactions without undo steps of their own, as
// the menu commands' are.
void kxWriteUnnamed(KDManagedObjectContext* context, const std::function<void()>& writes)
{
    KXXandorackActionTarget::writeInTransaction(context, writes);
}

// The version must not be null. The result is null when its context is of another class.
KDManagedObjectContext* kxContextOf(const KXVersionRef& version)
{
    return dynamic_cast<KDManagedObjectContext*>(version->managedObjectContext());
}

// The layout: flag, stars with their clear button, the label pop-up, the comment with its edit
// button, the multiple-selection notice and the cue-point table with its three buttons.
const KPLayoutRegistration kKXUserInformationLayout("KXUserInformationView", [](KPResponder& owner) -> QWidget* {
    // Only this pane has the outlets filled below, so for an owner of another class the builder
    // gives no view.
    auto* pane = dynamic_cast<KXUserInfoViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXUserInformationView"));
    auto* grid = new QGridLayout(view);
    auto addRow = [grid, view](int row, const QString& title, QWidget* control, QWidget* extra = nullptr) {
        grid->addWidget(new QLabel(title, view), row, 0, Qt::AlignRight);
        grid->addWidget(control, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
    };
    pane->flagButton = new QPushButton(QStringLiteral("Flagged"), view);
    pane->flagButton->setObjectName(QStringLiteral("flagButton"));
    pane->flagButton->setCheckable(true);
    // The view is the context object of this and the following connections, so they end with the
    // view and their captured pane pointer is not used after that.
    QObject::connect(pane->flagButton, &QAbstractButton::clicked, view, [pane] { pane->flag(); });
    addRow(0, QStringLiteral("Flag:"), pane->flagButton);

    pane->ratingIndicator = new KXStarRatingIndicator(view);
    pane->ratingIndicator->setObjectName(QStringLiteral("ratingIndicator"));
    // The value is stored before the action runs, because rating() takes no argument and reads
    // mRatingValue. The label pop-up below follows the same two steps.
    pane->ratingIndicator->onRatingChosen = [pane](int value) {
        pane->setRatingValue(value);
        pane->rating();
    };
    pane->ratingClearButton = new QPushButton(view);
    pane->ratingClearButton->setObjectName(QStringLiteral("ratingClearButton"));
    pane->ratingClearButton->setFlat(true);
    QObject::connect(pane->ratingClearButton, &QPushButton::clicked, view, [pane] { pane->setRatingToClear(); });
    addRow(1, QStringLiteral("Rating:"), pane->ratingIndicator, pane->ratingClearButton);

    pane->labelPopUpButton = new QComboBox(view);
    pane->labelPopUpButton->setObjectName(QStringLiteral("labelPopUpButton"));
    // The activated signal comes only from the operator's choice, also when the same row is chosen
    // again. Changes made by setLabelValue don't raise it and so don't write a label.
    QObject::connect(pane->labelPopUpButton, QOverload<int>::of(&QComboBox::activated), view, [pane](int index) {
        pane->setLabelValue(index);
        pane->label();
    });
    addRow(2, QStringLiteral("Label:"), pane->labelPopUpButton);

    pane->commentTextField = new QLineEdit(view);
    pane->commentTextField->setObjectName(QStringLiteral("commentTextField"));
    // Unlike textChanged, textEdited is not sent for setText or clear, which the pane uses to
    // refill the field. With textChanged, selecting another clip would write to the library.
    QObject::connect(pane->commentTextField, &QLineEdit::textEdited, view, [pane] { pane->commentTextDidChange(); });
    auto* editComment = new QPushButton(QStringLiteral("Edit…"), view);
    editComment->setObjectName(QStringLiteral("editCommentButton"));
    QObject::connect(editComment, &QPushButton::clicked, view, [pane, editComment] { pane->editComment(editComment); });
    addRow(3, QStringLiteral("Comment:"), pane->commentTextField, editComment);

    pane->multipleValuesTextField = new QLabel(QStringLiteral("Multiple clips selected"), view);
    pane->multipleValuesTextField->setObjectName(QStringLiteral("multipleValuesTextField"));
    grid->addWidget(pane->multipleValuesTextField, 4, 1, 1, 2);

    pane->cuePointTableView = new QTableView(view);
    pane->cuePointTableView->setObjectName(QStringLiteral("cuePointTableView"));
    grid->addWidget(pane->cuePointTableView, 5, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    pane->addCuePointButton = new QPushButton(QStringLiteral("+"), view);
    pane->addCuePointButton->setObjectName(QStringLiteral("addCuePointButton"));
    pane->removeCuePointButton = new QPushButton(QStringLiteral("−"), view);
    pane->removeCuePointButton->setObjectName(QStringLiteral("removeCuePointButton"));
    pane->closeCuePointButton = new QPushButton(QStringLiteral("Close"), view);
    pane->closeCuePointButton->setObjectName(QStringLiteral("closeCuePointButton"));
    for (QPushButton* button : {pane->addCuePointButton, pane->removeCuePointButton, pane->closeCuePointButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    grid->addLayout(buttons, 6, 0, 1, 3);
    pane->addCuePointButton->setAccessibleName(QStringLiteral("Add Cue Point"));
    pane->removeCuePointButton->setAccessibleName(QStringLiteral("Remove Cue Point"));
    pane->closeCuePointButton->setAccessibleName(QStringLiteral("Close Cue Point"));
    pane->cuePointTableView->setAccessibleName(QStringLiteral("Cue Points"));
    // The list and its buttons are the cue points controller's.
    KXCuePointsController& cues = KXCuePointsController::sharedController();
    cues.installCuePointsTableView(pane->cuePointTableView);
    QObject::connect(pane->addCuePointButton, &QPushButton::clicked, view,
                     [] { KXCuePointsController::sharedController().addCuePointWithName(); });
    QObject::connect(pane->removeCuePointButton, &QPushButton::clicked, view, [button = pane->removeCuePointButton] {
        KXCuePointsController::sharedController().removeCuePoint(button);
    });
    QObject::connect(pane->closeCuePointButton, &QPushButton::clicked, view,
                     [] { KXCuePointsController::sharedController().closePreviousCuePointWithCurrentFrameIndex(); });
    grid->setRowStretch(5, 1);
    return view;
});

// The simple panel's layout with the append check box under it.
const KPLayoutRegistration kKXCommentEditPanelLayout("KXCommentEditPanel", [](KPResponder& owner) -> QWidget* {
    auto* panel = dynamic_cast<KXCommentEditPanelController*>(&owner);
    // Looked up when the panel is built, not when this layout is registered, so the order in which
    // the two layouts are registered doesn't matter.
    const KPLayouts::Builder simple = KPLayouts::builder(QStringLiteral("KXSimpleEditPanel"));
    QWidget* window = panel && simple ? simple(owner) : nullptr;
    if (!window)
        return nullptr;
    auto* row = new QWidget(window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("appendCommentCheckboxButton"));
    // Set before the connection below is made, so taking over the controller's choice doesn't call
    // back into it.
    box->setChecked(panel->doAppendComment());
    QObject::connect(box, &QCheckBox::toggled, row, [panel](bool on) { panel->setDoAppendComment(on); });
    auto* label = new QLabel(QStringLiteral("Append to existing comment"), row);
    label->setObjectName(QStringLiteral("appendCommentLabel"));
    layout->addWidget(box);
    layout->addWidget(label, 1);
    // In a box layout the row goes under the existing content; without one it is placed by hand,
    // 28 pixels above the window's lower edge.
    if (auto* column = qobject_cast<QBoxLayout*>(window->layout()))
        column->addWidget(row);
    else
        row->move(10, window->height() - 28);
    panel->setAppendCommentCheckboxButton(box);
    panel->setAppendCommentLabel(label);
    return window;
});
} // namespace

// ---- the star indicator

KXStarRatingIndicator::KXStarRatingIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

// Clamps to 0 to 5 and repaints only on a change. It does not call onRatingChosen, so the pane can
// show a rating without storing it again.
void KXStarRatingIndicator::setValue(int value)
{
    value = std::clamp(value, 0, kxStarCount);
    if (value == mValue)
        return;
    mValue = value;
    update();
}

QSize KXStarRatingIndicator::sizeHint() const
{
    return {kxStarCount * kxStarSize, kxStarSize};
}

void KXStarRatingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    // Ten points, 36 degrees apart, alternate between radius 7 (tips) and radius 3 (notches)
    // around the centre (8, 8) of a 16-pixel cell. The start at -90 degrees puts the first tip on
    // top: 8 + 7 * sin(-90°) = 1, so the point is (8, 1).
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? 3.0 : 7.0;
        const double angle = M_PI / 5 * i - M_PI / 2;
        const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    for (int i = 0; i < kxStarCount; ++i) {
        painter.save();
        painter.translate(i * kxStarSize, 0);
        if (i < mValue)
            painter.fillPath(star, palette().color(QPalette::WindowText));
        else
            painter.fillRect(QRectF(7, 7, 2, 2), palette().color(QPalette::Mid));
        painter.restore();
    }
}

void KXStarRatingIndicator::mousePressEvent(QMouseEvent* event)
{
    // Star cells are 16 pixels wide and counted from 1: x = 40 gives 40 / 16 + 1 = 3, and x = 79
    // gives 5. A press inside the widget gives at least 1, so a rating of 0 comes from the clear
    // button.
    const int chosen = std::clamp(int(event->position().x()) / kxStarSize + 1, 0, kxStarCount);
    setValue(chosen);
    // Called even when the chosen star equals the current value, since with several clips selected
    // the value shown need not be theirs.
    if (onRatingChosen)
        onRatingChosen(chosen);
}

// ---- the comment panel

KXCommentEditPanelController::KXCommentEditPanelController()
    : KXSimpleEditPanelController(QStringLiteral("KXCommentEditPanel"))
{
    mDoAppendComment = true;
}

// Ends in one of three ways. A delegate that refuses closes the panel without writing; a null
// value that isn't allowed beeps and leaves the panel open for another try; otherwise the text
// goes to the pane and the panel closes.
void KXCommentEditPanelController::apply()
{
    if (panelDelegate() && !panelDelegate()->editPanelControllerShouldApply(this)) {
        closePanel();
        return;
    }
    const QVariant value = editedValue();
    if (!allowsNilValue() && value.isNull()) {
        beep();
        return;
    }
    KXUserInfoViewController& pane = mPane ? *mPane : KXUserInfoViewController::sharedController();
    // An allowed null value becomes an empty string here: with append on, it leaves the comments
    // as they are; with append off, it clears them.
    pane.setCommentOfSelectedVersionsTo(value.toString(), mDoAppendComment);
    closePanel();
}

// ---- the pane

KXUserInfoViewController& KXUserInfoViewController::sharedController()
{
    // Created once and never deleted, so its observers are not torn down during static destruction
    // at exit. Asking for the view right away fills the outlets before a caller uses the pane.
    static KXUserInfoViewController* shared = [] {
        auto* pane = new KXUserInfoViewController;
        pane->view();
        return pane;
    }();
    return *shared;
}

KXUserInfoViewController::KXUserInfoViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXUserInfoViewController::~KXUserInfoViewController()
{
    // The callbacks capture this pane, so they are dropped before any member is destroyed.
    mObservations.clear();
    mCommentObservation.reset();
    mLabelsObservation = KPNotificationObservation();
}

KXSelectionController& KXUserInfoViewController::selection() const
{
    // Without a selection controller of its own, the pane needs the shared one to exist: the
    // pointer is dereferenced without a test.
    return mSelection ? *mSelection : *KXMainActionServices::selectionController();
}

void KXUserInfoViewController::setLabelPreferencesOpener(std::function<void()> opener)
{
    kxLabelPreferencesOpener() = std::move(opener);
}

void KXUserInfoViewController::viewDidLoad()
{
    // The pop-up gets its rows first, so that the selectionDidChange at the end can pick one of
    // them.
    updateLabelValues();
    for (const QString& keyPath : {KXSelectionControllerSelectedVersions, kxUserInfoFlag, kxUserInfoRating, kxUserInfoLabel})
        mObservations.push_back(
            kpObserve(&selection(), keyPath, 0, [this, keyPath](auto&&...) { selectionDidChange(keyPath); }));
    // The comment's observer is kept apart from the others because setCommentOfSelectedVersionsTo
    // removes and restores it alone.
    observeComment();
    mLabelsObservation = KPNotificationObservation(KXLabelsDidChangeNotification, nullptr,
                                                   [this](const KPNotification&) { labelsDidChange(); });
    // The clip pane makes this pane when its tab is first shown, often with clips selected.
    selectionDidChange(KXSelectionControllerSelectedVersions);
}

void KXUserInfoViewController::observeComment()
{
    mCommentObservation =
        kpObserve(&selection(), kxUserInfoComment, 0, [this](auto&&...) { selectionDidChange(kxUserInfoComment); });
}

void KXUserInfoViewController::setLabelValue(int value)
{
    mLabelValue = value;
    if (labelPopUpButton && labelPopUpButton->currentIndex() != value)
        labelPopUpButton->setCurrentIndex(value);
}

void KXUserInfoViewController::updateLabelValues()
{
    if (!labelPopUpButton)
        return;
    QStringList titles = KXLabelController::sharedController().labelValues();
    titles.append(QStringLiteral("Edit…"));
    // Clearing and refilling move the current row, so signals stay blocked until updateLabelValue
    // has put the selection's label back.
    const QSignalBlocker blocker(labelPopUpButton);
    labelPopUpButton->clear();
    for (qsizetype tag = 0; tag < titles.size(); ++tag)
        labelPopUpButton->addItem(titles.at(tag), int(tag));
    updateLabelValue();
}

// Counts owners, not versions. No owner shows the "Edit…" row, one owner shows its label (0 when
// it has none), and several show row 0 whatever their labels are.
void KXUserInfoViewController::updateLabelValue()
{
    const QList<KXResourceOwnerRef> owners = selection().selectedResourceOwners();
    if (owners.isEmpty())
        setLabelValue(kxEditLabelTag);
    else if (owners.size() == 1) {
        const KXUserInfoRef info = kxUserInfoOf(owners.front());
        setLabelValue(int(info ? info->label().value_or(0) : 0));
    } else
        setLabelValue(0);
}

void KXUserInfoViewController::updateRatingClearButton()
{
    const KXUserInfoRef info = kxUserInfoOf(selection().currentVersion());
    mRatingClearImageName = info && info->rating().value_or(0) != 0 ? kxClearOffImage : kxClearOnImage;
    if (ratingClearButton)
        ratingClearButton->setIcon(QIcon(QStringLiteral(":/info/images/") + mRatingClearImageName));
}

void KXUserInfoViewController::labelsDidChange()
{
    updateLabelValues();
}

// Runs on every edit the operator makes in the field, so each keystroke replaces the comment of
// all selected versions in a transaction of its own.
void KXUserInfoViewController::commentTextDidChange()
{
    if (commentTextField)
        setCommentOfSelectedVersionsTo(commentTextField->text(), false);
}

void KXUserInfoViewController::showEmptyState(bool multiple)
{
    multipleValuesTextField->setVisible(multiple);
    flagButton->setChecked(false);
    ratingIndicator->setValue(0);
    mRatingClearImageName = kxClearOffImage;
    ratingClearButton->setIcon(QIcon(QStringLiteral(":/info/images/") + mRatingClearImageName));
    commentTextField->clear();
    for (QWidget* control :
         std::initializer_list<QWidget*>{cuePointTableView, addCuePointButton, removeCuePointButton, closeCuePointButton})
        control->setEnabled(false);
}

void KXUserInfoViewController::selectionDidChange(const QString& keyPath)
{
    // Everything below uses the outlets without testing them, so nothing may run before the layout
    // has set them.
    if (!isViewLoaded() || !flagButton)
        return;
    const qsizetype count = kxSelectedVersions(selection()).size();
    // With several versions selected the pane shows the empty state, not the current version's
    // values. Going on here would clear the field or the stars after each edit that touches the
    // current clip.
    if (count >= 2 && keyPath.startsWith(QStringLiteral("currentVersion.owner")))
        return;
    if (count >= 2)
        showEmptyState(true);
    else if (count == 0)
        showEmptyState(false);
    else {
        multipleValuesTextField->hide();
        const KXUserInfoRef info = kxUserInfoOf(selection().currentVersion());
        flagButton->setChecked(info && info->flag().value_or(false));
        updateRatingClearButton();
        ratingIndicator->setValue(int(info ? info->rating().value_or(0) : 0));
        for (QWidget* control :
             std::initializer_list<QWidget*>{cuePointTableView, addCuePointButton, removeCuePointButton, closeCuePointButton})
            control->setEnabled(true);
        const QString comment = info ? info->comment() : QString();
        // Setting the same text again would still move the cursor to the end and drop the field's
        // undo history.
        if (commentTextField->text() != comment)
            commentTextField->setText(comment);
    }
    updateLabelValue();
}

void KXUserInfoViewController::flag()
{
    kxWriteUnnamed(selection().mainContext(), [this] {
        QList<KXUserInfoRef> infos;
        for (const KXResourceOwnerRef& owner : selection().selectedResourceOwners())
            if (KXUserInfoRef info = kxUserInfoOf(owner))
                infos.append(info);
        // Mixed flags become all set, and only a fully flagged selection is cleared: with one of
        // three clips flagged, the first click flags all three and the next clears all three. The
        // flags are read before the first write, so all clips get the same value.
        const bool allFlagged =
            std::all_of(infos.begin(), infos.end(), [](const KXUserInfoRef& info) { return info->flag().value_or(false); });
        for (const KXUserInfoRef& info : infos)
            info->setFlag(!allFlagged);
    });
}

void KXUserInfoViewController::rating()
{
    // A negative value is raised to 0 before the unsigned conversion; -1 would otherwise turn into
    // a huge number, which the limit further on would store as 5.
    setRatingOfSelectedVersionsTo(quint64(std::max(mRatingValue, 0)));
}

void KXUserInfoViewController::setRatingToClear()
{
    setRatingOfSelectedVersionsTo(0);
    // With several versions selected, selectionDidChange ignores the rating's change, so the stars
    // are emptied here.
    if (ratingIndicator)
        ratingIndicator->setValue(0);
}

void KXUserInfoViewController::label()
{
    setLabelOfSelectedVersionsTo(quint64(std::max(mLabelValue, 0)));
}

void KXUserInfoViewController::setRatingOfSelectedVersionsTo(quint64 rating)
{
    const QList<KXVersionRef> versions = kxSelectedVersions(selection());
    if (versions.isEmpty())
        return;
    // Ratings above the star count are stored as 5, so 9 becomes 5.
    const qint64 value = qint64(std::min<quint64>(rating, kxStarCount));
    kxWriteUnnamed(kxContextOf(versions.front()), [&] {
        for (const KXVersionRef& version : versions)
            if (KXUserInfoRef info = kxUserInfoOf(version))
                info->setRating(value);
    });
}

void KXUserInfoViewController::setLabelOfSelectedVersionsTo(quint64 label)
{
    // Tested before the selection is, so the label preferences open with nothing selected too. No
    // label is written on this path.
    if (label == kxEditLabelTag) {
        if (kxLabelPreferencesOpener())
            kxLabelPreferencesOpener()();
        else
            KXXandorackPreferencesWindowController::sharedController().showLabelPreferences();
        // The operator's choice left the pop-up on "Edit…"; this returns it to the selection's
        // label.
        updateLabelValue();
        return;
    }
    const QList<KXVersionRef> versions = kxSelectedVersions(selection());
    if (versions.isEmpty())
        return;
    // Keeps the stored label between 0 and 7, below the value that stands for "Edit…".
    const qint64 value = qint64(std::min<quint64>(label, kxEditLabelTag - 1));
    kxWriteUnnamed(kxContextOf(versions.front()), [&] {
        for (const KXVersionRef& version : versions)
            if (KXUserInfoRef info = kxUserInfoOf(version))
                info->setLabel(value);
    });
}

void KXUserInfoViewController::setCommentOfSelectedVersionsTo(const QString& comment, bool appendComment)
{
    // The early return comes before the observer is removed, so an empty selection leaves it in
    // place.
    const QList<KXVersionRef> versions = kxSelectedVersions(selection());
    if (versions.isEmpty())
        return;
    // The field is not rewritten from the library while the operator types into it.
    mCommentObservation.reset();
    kxWriteUnnamed(selection().mainContext(), [&] {
        for (const KXVersionRef& version : versions) {
            const KXUserInfoRef info = kxUserInfoOf(version);
            if (!info)
                continue;
            // Two versions of one clip: the second append sees the first one's text.
            info->setComment(appendComment ? info->comment() + comment : comment);
        }
    });
    // Must follow the transaction. Without it, later comment changes made elsewhere would not
    // reach the field.
    observeComment();
}

void KXUserInfoViewController::editComment(QWidget* sender)
{
    // The panel is made on first use and then kept, so its append choice carries over to the next
    // opening; the configuration below does not reset it.
    if (!mCommentEditController) {
        mCommentEditController = std::make_unique<KXCommentEditPanelController>();
        mCommentEditController->setUserInfoPane(this);
        mCommentEditController->setParentWindow(view() ? view()->window() : nullptr);
        mCommentEditController->window();
    }
    KXCommentEditPanelController& panel = *mCommentEditController;
    panel.setPanelTitle(QStringLiteral("Edit Comment"));
    panel.setEditedKeyPath(QStringLiteral("owner.userInfo.comment"));
    QVariantList objects;
    for (const KXVersionRef& version : kxSelectedVersions(selection()))
        objects.append(QVariant::fromValue(std::static_pointer_cast<KPObject>(version)));
    panel.setEditedObjects(objects);
    const KXVersionRef current = selection().currentVersion();
    panel.setPrimaryEditedObject(current ? QVariant::fromValue(std::static_pointer_cast<KPObject>(current)) : QVariant());
    // With no delegate, apply() skips the question whether it may store the text.
    panel.setPanelDelegate(nullptr);
    QPoint origin = sender ? sender->pos() : QPoint();
    // A widget's position is relative to its parent, so the parent does the mapping to the screen.
    // The panel then opens 30 to the right and 20 below: a button at (100, 200) gives (130, 220).
    if (sender && sender->parentWidget())
        origin = sender->parentWidget()->mapToGlobal(origin);
    panel.setPanelOriginRelativeToPressedButton(QPointF(origin) + QPointF(30, 20));
    // Reset from the configuration above on every opening, so the panel shows this selection's
    // comment, not the one of the previous opening.
    panel.showPanel();
}
