/*
 * Builds the toolbar strip and fits its contents to the centre browser's current tab. The
 * constructor loads the view, the layout hands its widgets to the controller, and awakeFromNib()
 * records their full widths before collapsing them and observing the tab index. From then on a tab
 * change sets the browser's search string and the widths together, while focus changes only
 * animate the search field. Text typed into the field goes straight to the browser as the filter.
 */
#include "app/browser/KXMainBrowserToolbarViewController.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXTableHeaderMenuButton.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPLayouts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QWidget>

namespace {
const QString kToolbarTabViewIndex = QStringLiteral("tabViewIndex");
constexpr int kToolbarStatisticsTab = 0;
constexpr int kToolbarTableTab = 1;
constexpr int kToolbarCollectionTab = 2;
constexpr int kToolbarPlayerTab = 3;

// An area whose width the toolbar sets: its preferred width is the recorded initial width, its
// maximum width the current constant.
QWidget* kxToolbarArea(const QString& name, double width, QWidget* parent)
{
    auto* area = new QWidget(parent);
    area->setObjectName(name);
    area->setMinimumWidth(0);
    area->setMaximumWidth(int(width));
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Collapsing an area overwrites its maximum width, so the full width is kept in this property,
    // which awakeFromNib() reads back under the same name.
    area->setProperty("kxInitialWidth", width);
    return area;
}

const KPLayoutRegistration kKXMainBrowserToolbarLayout("KXMainBrowserToolbarView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXMainBrowserToolbarViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXMainBrowserToolbarView"));
    view->setFixedHeight(30);
    // The strip's own dark gradient, lighter at the top.
    QLinearGradient strip(0, 0, 0, 30);
    strip.setColorAt(0, QColor(62, 62, 62));
    strip.setColorAt(1, QColor(44, 44, 44));
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Window, strip);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(6);
    auto* field = new KXColorizedSearchField(view);
    field->setObjectName(QStringLiteral("searchField"));
    field->setMinimumWidth(0);
    // This maximum is also what awakeFromNib() records as the field's full width.
    field->setMaximumWidth(int(KXMainBrowserToolbarViewController::kSearchFieldWidthInitial));
    field->setFixedHeight(22);
    layout->addWidget(field, 1);
    // Takes the room beyond the field's maximum width and so keeps the two areas at the right end.
    layout->addStretch(0);
    QWidget* outline = kxToolbarArea(QStringLiteral("targetViewOutline"),
                                     KXMainBrowserToolbarViewController::kOutlineAreaWidthInitial, view);
    auto* outlineLayout = new QHBoxLayout(outline);
    outlineLayout->setContentsMargins(0, 0, 0, 0);
    auto* button = new KXTableHeaderMenuButton(outline);
    outlineLayout->addWidget(button);
    layout->addWidget(outline);
    QWidget* player =
        kxToolbarArea(QStringLiteral("targetViewPlayer"), KXMainBrowserToolbarViewController::kPlayerAreaWidthInitial, view);
    auto* playerLayout = new QHBoxLayout(player);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player);
    controller->setSearchField(field);
    controller->setTableHeaderMenuButton(button);
    controller->setTargetViewOutline(outline);
    controller->setTargetViewPlayer(player);
    return view;
});
} // namespace

KXMainBrowserToolbarViewController::KXMainBrowserToolbarViewController(KXMainBrowserViewController* browser)
    : mBrowser(browser)
{
    view();
}

KXMainBrowserToolbarViewController::~KXMainBrowserToolbarViewController()
{
    // The observer's block calls into this object, so observing ends first.
    mTabObservation.reset();
    if (mSearchAnimation)
        mSearchAnimation->stop();
}

KXTableHeaderMenuButton* KXMainBrowserToolbarViewController::tableHeaderMenuButton() const
{
    return mTableHeaderMenuButton;
}

void KXMainBrowserToolbarViewController::setTableHeaderMenuButton(KXTableHeaderMenuButton* button)
{
    mTableHeaderMenuButton = button;
}

KXMainBrowserViewController* KXMainBrowserToolbarViewController::browser() const
{
    // Looked up at each use, so the shared browser is not touched by the constructor's
    // initialiser.
    return mBrowser ? mBrowser : &KXMainBrowserViewController::sharedController();
}

void KXMainBrowserToolbarViewController::awakeFromNib()
{
    KUViewController::awakeFromNib();
    if (mDidAwakeFromNib)
        return;
    mDidAwakeFromNib = true;
    // The widths as laid out, then collapsed and hidden; an area not connected keeps 0.
    if (mSearchField) {
        // Must be read before the first setSearchFieldWidth(), which changes the same maximum: 220
        // is recorded here and 110 is set below. Read afterwards, the full width would halve.
        mSearchWidthInitial = mSearchField->maximumWidth();
        mSearchField->setSearchDelegate(this);
        QObject::connect(mSearchField, &QLineEdit::textChanged, mSearchField, [this] { updateFilter(); });
    }
    if (mTargetViewPlayer)
        mPlayerWidthInitial = mTargetViewPlayer->property("kxInitialWidth").toDouble();
    if (mTargetViewOutline)
        mOutlineWidthInitial = mTargetViewOutline->property("kxInitialWidth").toDouble();
    setSearchFieldWidth(mSearchWidthInitial / 2.0, false);
    setPlayerWidth(0);
    setOutlineWidth(0);
    // Observing starts last because the initial option asks for a call with the current tab, and
    // that call needs the recorded widths.
    mTabObservation =
        kpObserve(browser(), kToolbarTabViewIndex, KPKeyValueObservingOptionInitial | KPKeyValueObservingOptionNew,
                  [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                      if (!change.isPrior)
                          tabViewIndexDidChange();
                  });
}

void KXMainBrowserToolbarViewController::updateFilter()
{
    if (mSearchField)
        browser()->setSearchString(mSearchField->text());
}

void KXMainBrowserToolbarViewController::tabViewIndexDidChange()
{
    const int index = browser()->tabViewIndex();
    // The field keeps its text on the tabs without a search, where only the browser's filter is
    // emptied. A word typed on the table tab therefore filters again after a visit to the player
    // tab.
    const QString text = mSearchField ? mSearchField->text() : QString();
    const bool focused = mSearchField && mSearchField->isFirstResponder();
    switch (index) {
    case kToolbarStatisticsTab:
        browser()->setSearchString(QString());
        setSearchFieldWidth(0, false);
        setPlayerWidth(0);
        setOutlineWidth(0);
        break;
    case kToolbarTableTab:
    case kToolbarCollectionTab:
        browser()->setSearchString(text.isEmpty() ? QString() : text);
        // A field being edited keeps its full 220 across the switch; otherwise it rests at 110.
        setSearchFieldWidth(focused ? mSearchWidthInitial : mSearchWidthInitial / 2.0, false);
        setPlayerWidth(0);
        setOutlineWidth(index == kToolbarTableTab ? mOutlineWidthInitial : 0);
        break;
    case kToolbarPlayerTab:
        browser()->setSearchString(QString());
        setSearchFieldWidth(0, false);
        setPlayerWidth(mPlayerWidthInitial);
        setOutlineWidth(0);
        break;
    // An unknown index leaves the filter and the widths as they were.
    default:
        break;
    }
}

void KXMainBrowserToolbarViewController::searchFieldWillBecomeFirstResponder(KXColorizedSearchField&)
{
    // On the other tabs the field is collapsed to 0, and a focus change must not open it.
    const int index = browser()->tabViewIndex();
    if (index == kToolbarTableTab || index == kToolbarCollectionTab)
        setSearchFieldWidth(mSearchWidthInitial, true);
}

void KXMainBrowserToolbarViewController::searchFieldWillResignFirstResponder(KXColorizedSearchField&)
{
    const int index = browser()->tabViewIndex();
    if (index == kToolbarTableTab || index == kToolbarCollectionTab)
        setSearchFieldWidth(mSearchWidthInitial / 2.0, true);
}

void KXMainBrowserToolbarViewController::setSearchFieldWidth(double width, bool animated)
{
    // Holds the target from the start, so searchFieldWidth() gives the end value even while the
    // animation runs.
    mSearchWidth = width;
    if (mSearchAnimation) {
        // The observer goes before the stop, so that a last call from the old animation cannot put
        // its target on the field.
        mSearchAnimation->setObserver({});
        mSearchAnimation->stop();
        mSearchAnimation.reset();
    }
    if (!mSearchField)
        return;
    if (!animated) {
        mSearchField->setMaximumWidth(int(width));
        return;
    }
    mSearchAnimation = KPAnimation::animationWithKeyPath(QStringLiteral("maximumWidth"));
    // Starts from the width reached so far: if focus is lost at 165 on the way to 220, the field
    // shrinks from 165 to 110 without a jump.
    mSearchAnimation->setFromValue(double(mSearchField->maximumWidth()));
    mSearchAnimation->setToValue(width);
    // The block guards the field itself, as the animation may outlast it.
    QPointer<KXColorizedSearchField> field(mSearchField);
    mSearchAnimation->setObserver([field, width](KPAnimation& animation, bool ended) {
        // The last call sets the exact target instead of an interpolated value.
        if (field)
            field->setMaximumWidth(ended ? int(width) : int(animation.presentationValue().toDouble()));
    });
    mSearchAnimation->start();
}

void KXMainBrowserToolbarViewController::setPlayerWidth(double width)
{
    // The width is recorded even without a connected area; the outline area below works the same
    // way.
    mPlayerWidth = width;
    if (mTargetViewPlayer)
        mTargetViewPlayer->setMaximumWidth(int(width));
}

void KXMainBrowserToolbarViewController::setOutlineWidth(double width)
{
    mOutlineWidth = width;
    if (mTargetViewOutline)
        mTargetViewOutline->setMaximumWidth(int(width));
}
