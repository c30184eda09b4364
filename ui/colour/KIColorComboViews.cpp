/*
 * Builds composite colour views whose sub-views edit one shared triple. A combo's constructor
 * loads its registered layout, the builder stores the sub-views in the combo, and awakeFromNib()
 * then binds them to the combo's keys through named value transformers. An edit in a bound
 * sub-view reaches the combo's colorTriple, which notifies its observers and is then pushed on to
 * whatever the combo itself is bound to. The rack controller creates a row of such combos from a
 * list of titles; the shifted button cell works independently of them.
 */
#include "ui/colour/KIColorComboViews.h"

#include "extensions/appkit/KUViewLayoutExtensions.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KITabView.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace {

const QString kLinearARLTransformer = QStringLiteral("KURGBToARLTripleValueTransformer");
const QString kLogarithmicARLTransformer = QStringLiteral("KURGBToLogarithmicARLTripleValueTransformer");
const QString kFlippedLogarithmicARLTransformer = QStringLiteral("KURGBFlippedToLogarithmicARLTripleValueTransformer");
const QString kFlippedRGBTransformer = QStringLiteral("KURGBFlippedToRGBTripleValue");

// Binds the sub-view's triples and label to the same keys of the combo, in the order colorTriple,
// defaultColorTriple, minColorTriple, maxColorTriple, label.
void bindComboSubview(KIColorControlView* subview, KIColorControlView* combo, const QString& tripleTransformer,
                      const QString& boundsTransformer)
{
    // The pointer is null when the layout was not built or the sub-view is already gone.
    if (!subview)
        return;
    KPBindingOptions triple;
    triple.valueTransformerName = tripleTransformer;
    KPBindingOptions bounds;
    bounds.valueTransformerName = boundsTransformer;
    const QString keys[] = {QStringLiteral("colorTriple"), QStringLiteral("defaultColorTriple"),
                            QStringLiteral("minColorTriple"), QStringLiteral("maxColorTriple")};
    // Indices 0 and 1 (the triple and its default) take the first transformer, 2 and 3 (the
    // bounds) the second, so a bound can be converted differently from the value it limits.
    for (int i = 0; i < 4; ++i)
        KPBinding::bind(subview, keys[i], combo, keys[i], i < 2 ? triple : bounds);
    KPBinding::bind(subview, QStringLiteral("label"), combo, QStringLiteral("label"));
}

// A page of the tab view holding one sub-view at its own size.
template <typename View> View* comboPage(KITabView* tabs, const QString& title)
{
    auto* page = new QWidget;
    // The page is the view's Qt parent and deletes it.
    auto* view = new View(page);
    // The enclosing layout awakes the nested view once more, as a layout resource would.
    view->awakeFromNib();
    tabs->addTab(page, title);
    return view;
}

} // namespace

QWidget* kiBuildColorTextComboLayout(KPResponder& owner)
{
    // The cast works during construction because the combo class itself calls loadLayout(), when
    // the object already has that type.
    auto* combo = dynamic_cast<KIColorTextComboView*>(&owner);
    if (!combo)
        return nullptr;
    auto* content = new QWidget;
    content->resize(124, 150);
    kiColorControlCaption(content, 124);
    auto* tabs = new KITabView(content);
    // The caption takes the top 16 points; 18 + 132 fills the content's height of 150.
    tabs->setGeometry(0, 18, 124, 132);
    combo->mTabView = tabs;
    combo->mRGBText = comboPage<KIColorTextView>(tabs, QStringLiteral("RGB"));
    // Despite the member's name this page shows angle, radius and level: awakeFromNib() binds it
    // through the linear ARL transformer.
    combo->mHSVText = comboPage<KIColorTextView>(tabs, QStringLiteral("ARL"));
    combo->mTTLText = comboPage<KIColorTextView>(tabs, QStringLiteral("TTL"));
    // awakeFromNib() leaves this view unbound, so it is disabled rather than accept input that
    // would go nowhere.
    combo->mTTLText->setEnabled(false);
    return content;
}

QWidget* kiBuildColorControlComboLayout(KPResponder& owner)
{
    auto* combo = dynamic_cast<KIColorControlComboView*>(&owner);
    if (!combo)
        return nullptr;
    auto* content = new QWidget;
    content->resize(212, 300);
    kiColorControlCaption(content, 212);
    auto* segments = new QButtonGroup(content);
    const QString titles[] = {QStringLiteral("Ball"), QStringLiteral("RGB"), QStringLiteral("TTL")};
    for (int i = 0; i < 3; ++i) {
        auto* segment = new QPushButton(titles[i], content);
        segment->setCheckable(true);
        // The three segments start at 16, 76 and 136 and end at 196, which leaves 16 points on
        // either side of the 212-point width.
        segment->setGeometry(16 + i * 60, 18, 60, 20);
        segment->setFocusPolicy(Qt::NoFocus);
        // The button's id doubles as the page index in changeView(), so the comboPage() calls
        // below must keep the order of the titles.
        segments->addButton(segment, i);
    }
    segments->button(0)->setChecked(true);
    // idClicked reports user clicks, not setChecked(), so the initial selection above does not
    // call changeView().
    QObject::connect(segments, &QButtonGroup::idClicked, combo, [combo] { combo->changeView(combo->segmentedControl()); });
    auto* tabs = new KITabView(content);
    tabs->setGeometry(0, 40, 212, 260);
    // With the tab bar hidden, the segments are the visible way to switch pages.
    tabs->tabBar()->hide();
    combo->mSegments = segments;
    combo->mTabView = tabs;
    combo->mColorBall = comboPage<KIColorBallView>(tabs, titles[0]);
    combo->mRGBSliders = comboPage<KIRGBColorSliderView>(tabs, titles[1]);
    combo->mTTLSliders = comboPage<KITTLColorSliderView>(tabs, titles[2]);
    combo->mTTLSliders->setEnabled(false);
    return content;
}

namespace {
// Registered during static initialisation under the name that nibName() returns; the two strings
// must stay the same or loadLayout() finds no builder.
const KPLayoutRegistration kColorTextComboLayout("KIColorTextComboView", kiBuildColorTextComboLayout);
const KPLayoutRegistration kColorControlComboLayout("KIColorControlComboView", kiBuildColorControlComboLayout);
} // namespace

KIColorTextComboView::KIColorTextComboView(QWidget* parent) : KIColorControlView(parent)
{
    loadLayout();
}

KIColorTextComboView::~KIColorTextComboView() = default;

void KIColorTextComboView::awakeFromNib()
{
    bindComboSubview(mRGBText, this, QString(), QString());
    bindComboSubview(mHSVText, this, kLinearARLTransformer, kLinearARLTransformer);
    KIColorControlView::awakeFromNib();
}

void KIColorTextComboView::colorTripleDidChange()
{
    // Replaces the base reaction, updateControls(): the sub-views follow through their bindings,
    // so what remains is to pass the triple outward.
    pushChangedColorTriple();
}

KIColorControlComboView::KIColorControlComboView(QWidget* parent) : KIColorControlView(parent)
{
    setActionHandler(QStringLiteral("changeView:"), [this](QObject* sender) { changeView(sender); });
    loadLayout();
}

KIColorControlComboView::~KIColorControlComboView() = default;

void KIColorControlComboView::awakeFromNib()
{
    KIColorControlView::awakeFromNib();
    // Runs after the builder has stored the sub-views; earlier the pointers would be null and
    // nothing would be bound.
    bindSubviews(kLinearARLTransformer, kLinearARLTransformer, QString());
}

void KIColorControlComboView::bindSubviews(const QString& ballTriple, const QString& ballBounds, const QString& sliderTriple)
{
    bindComboSubview(mColorBall, this, ballTriple, ballBounds);
    bindComboSubview(mRGBSliders, this, sliderTriple, QString());
}

void KIColorControlComboView::colorTripleDidChange()
{
    pushChangedColorTriple();
}

void KIColorControlComboView::changeView(QObject*)
{
    // The group is exclusive and its first button starts checked, so the id is 0, 1 or 2.
    if (mSegments && mTabView)
        mTabView->selectTabViewItem(mSegments->checkedId());
}

KILogarithmicColorControlComboView::KILogarithmicColorControlComboView(QWidget* parent) : KIColorControlComboView(parent)
{
    // While the base constructor runs, its virtual call reaches the base awakeFromNib() and binds
    // the linear transformers. This second call, made once the object has its own type, applies
    // the logarithmic ones.
    awakeFromNib();
}

void KILogarithmicColorControlComboView::awakeFromNib()
{
    KIColorControlComboView::awakeFromNib();
    bindSubviews(kLogarithmicARLTransformer, kLogarithmicARLTransformer, QString());
}

KILogarithmicFlippedColorControlComboView::KILogarithmicFlippedColorControlComboView(QWidget* parent)
    : KIColorControlComboView(parent)
{
    // Needed for the same reason as in the logarithmic combo: the base constructor cannot reach
    // this class's override.
    awakeFromNib();
}

void KILogarithmicFlippedColorControlComboView::awakeFromNib()
{
    KIColorControlComboView::awakeFromNib();
    // The ball's value goes through the flipped transformer but its bounds through the plain
    // logarithmic one, so the bounds are not inverted along with the triple.
    bindSubviews(kFlippedLogarithmicARLTransformer, kLogarithmicARLTransformer, kFlippedRGBTransformer);
}

KIEdgeInsets KIShiftedTextButtonCell::textInsets() const
{
    std::lock_guard<std::mutex> lock(mInsetsLock);
    // Copied under the lock, so a reader gets four insets that belong together even while another
    // thread sets new ones.
    return mTextInsets;
}

void KIShiftedTextButtonCell::setTextInsets(const KIEdgeInsets& insets)
{
    std::lock_guard<std::mutex> lock(mInsetsLock);
    mTextInsets = insets;
}

QRectF KIShiftedTextButtonCell::rectAppliedEdgeInsets(const QRectF& frame, const KIEdgeInsets& insets)
{
    // A 100 × 20 frame at (0, 0) with top 1, left 2, bottom 3, right 4 becomes 94 × 16 at (2, 3).
    // Insets larger than the frame give a negative size.
    return QRectF(frame.x() + insets.left, frame.y() + insets.bottom, frame.width() - (insets.left + insets.right),
                  frame.height() - (insets.top + insets.bottom));
}

QRectF KIShiftedTextButtonCell::drawTitle(QPainter* painter, const KPAttributedString& title, const QRectF& frame,
                                          const QWidget* view)
{
    return KIButtonCell::drawTitle(painter, title, rectAppliedEdgeInsets(frame, textInsets()), view);
}

KIColorBallRackController::KIColorBallRackController(const QStringList& titles)
{
    // Created without a parent; whoever embeds the view takes over its ownership.
    mRackView = new QWidget;
    mRackView->setGeometry(0, 0, 10, 10);
    setupSubviewsWithTitles(titles);
}

KIColorBallRackController::~KIColorBallRackController()
{
    // A parent deletes the rack itself, and the guarded pointer is null if the rack has already
    // gone.
    if (mRackView && !mRackView->parentWidget())
        delete mRackView;
}

void KIColorBallRackController::setupSubviewsWithTitles(const QStringList& titles)
{
    // Control combos are created before text combos, which fixes their order as children of the
    // rack.
    setupColorSlidersWithTitles(titles);
    setupColorBallsWithTitles(titles);
    // Without titles the rack keeps its initial 10 × 10 size.
    if (titles.isEmpty())
        return;
    kuLayoutSubviews(mRackView, 0, false);
    kuSizeToSubviews(mRackView);
}

void KIColorBallRackController::setupColorSlidersWithTitles(const QStringList& titles)
{
    mComboViews.clear();
    for (int i = 0; i < titles.size(); ++i) {
        KIColorControlComboView* combo = nullptr;
        if (i == 0)
            combo = new KIColorControlComboView(mRackView);
        else if (i == 1)
            combo = new KILogarithmicFlippedColorControlComboView(mRackView);
        else
            combo = new KILogarithmicColorControlComboView(mRackView);
        combo->setLabel(titles[i]);
        // The list holds plain pointers; the rack owns the combos as their Qt parent, so these are
        // valid only while it lives.
        mComboViews << combo;
    }
}

void KIColorBallRackController::setupColorBallsWithTitles(const QStringList& titles)
{
    mTextViews.clear();
    for (const QString& title : titles) {
        auto* text = new KIColorTextComboView(mRackView);
        text->setLabel(title);
        mTextViews << text;
    }
}
