/*
 * Builds the clip summary pane and keeps its three timecode labels up to date. Constructing the
 * view controller creates the summary controller and then asks for the view, whose layout makes
 * the labels, records them as outlets and binds each to a stored string. Changes then flow one
 * way, from the summary controller through observations to the labels. A separate observation of
 * the restriction recolours the three values. The two colour functions also serve the data summary
 * pane.
 */
#include "app/info/KXClipSummaryViewController.h"

#include "app/info/KXClipSummaryController.h"
#include "app/info/KXInfoDisplayBackgroundView.h"
#include "app/info/KXInfoDisplayTextField.h"
#include "platform/ui/KPLayouts.h"

#include <QGridLayout>

namespace {

const KPLayoutRegistration kKXClipSummaryLayout("KXClipSummaryView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXClipSummaryViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new KXInfoDisplayBackgroundView;
    view->setObjectName(QStringLiteral("KXClipSummaryView"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setVerticalSpacing(4);
    // Each entry ties together a caption, the key bound to the value field, the outlet that
    // receives the field and its font size. A further row needs an entry here, an outlet and a
    // place in updateAllControls() to be coloured.
    const struct
    {
        const char* caption;
        const char* key;
        QPointer<QLabel> KXClipSummaryViewController::Outlets::*outlet;
        qreal size;
    } rows[] = {
        {"In", "inPointString", &KXClipSummaryViewController::Outlets::inPointTextField, 14},
        {"Out", "outPointString", &KXClipSummaryViewController::Outlets::outPointTextField, 14},
        {"Duration", "durationString", &KXClipSummaryViewController::Outlets::timecodeDurationTextField, 14},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* caption = new KXInfoDisplayTextField(view);
        QFont small = caption->font();
        small.setPointSizeF(9);
        caption->setFont(small);
        caption->awakeFromNib();
        caption->setText(QString::fromLatin1(r.caption));
        kxSetSummaryTextColor(caption, QColor(170, 170, 170));
        grid->addWidget(caption, row, 0);
        auto* field = new KXInfoDisplayTextField(view);
        field->setObjectName(QString::fromLatin1(r.key));
        QFont font = field->font();
        font.setPointSizeF(r.size);
        field->setFont(font);
        field->awakeFromNib();
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row++, 1);
        controller->outlets().*r.outlet = field;
        // The layout's binding: the field shows the string, "--" while it is absent.
        const QString key = QString::fromLatin1(r.key);
        controller->bindString(key, field);
    }
    grid->setColumnStretch(1, 1);
    // row is 3 after the loop, so the empty fourth row takes the spare height and the three filled
    // rows stay at the top.
    grid->setRowStretch(row, 1);
    return view;
});
} // namespace

void kxSetSummaryTextColor(QLabel* field, const QColor& color)
{
    if (!field)
        return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, color);
    field->setPalette(palette);
}

// A hue of 148/255 is about 0.58, or 209 degrees, which gives a light blue.
QColor kxSummaryTextColor(bool limited)
{
    return limited ? QColor::fromHsvF(148.0f / 255, 159.0f / 255, 229.0f / 255, 1.0f) : QColor(Qt::white);
}

KXClipSummaryViewController::KXClipSummaryViewController(std::shared_ptr<KXSelectionController> selection)
    : mController(std::make_shared<KXClipSummaryController>(std::move(selection)))
{
    // mController must exist by now, as the layout's bindings observe it.
    view();
}

KXClipSummaryViewController::~KXClipSummaryViewController()
{
    // The observers' callbacks use this and mController, so they are dropped before either goes
    // away.
    mObservations.clear();
}

// The QPointer turns null once the label is deleted, so a later change is ignored instead of
// reaching a dead widget.
void KXClipSummaryViewController::bindString(const QString& key, QLabel* field)
{
    mObservations.push_back(kpObserve(mController.get(), key, KPKeyValueObservingOptionInitial,
                                      [this, key, field = QPointer<QLabel>(field)](auto&&...) {
                                          if (!field)
                                              return;
                                          const QString text = mController->valueForKey(key).toString();
                                          field->setText(text.isEmpty() ? QStringLiteral("--") : text);
                                      }));
}

void KXClipSummaryViewController::awakeFromNib()
{
    // A second pass would add a second observation of the same key.
    if (mAwake)
        return;
    mAwake = true;
    mObservations.push_back(kpObserve(mController.get(), QStringLiteral("restrictToInOutPoints"),
                                      KPKeyValueObservingOptionInitial, [this](auto&&...) { updateAllControls(); }));
}

QColor KXClipSummaryViewController::textColor() const
{
    return kxSummaryTextColor(mController->restrictToInOutPoints());
}

void KXClipSummaryViewController::updateAllControls()
{
    for (QLabel* field :
         {mOutlets.inPointTextField.data(), mOutlets.outPointTextField.data(), mOutlets.timecodeDurationTextField.data()})
        kxSetSummaryTextColor(field, textColor());
}
