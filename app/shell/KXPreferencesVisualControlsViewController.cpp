/*
 * Builds the pane for the clipping unit and three clipping colours, and announces changes to them.
 * The user defaults are the shared state: controls write only to their key, and a change
 * notification then refreshes the widgets, so edits made elsewhere show up the same way.
 * Separately, the controller observes the four keys, passes a new unit to
 * KXClippingValueTransformer and posts the notification for units or colours. Its observers are
 * set up before absent keys are filled in.
 */
#include "app/shell/KXPreferencesVisualControlsViewController.h"

#include "app/shell/KXClippingValueTransformer.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXPreferencesVisualControlsViewController, KPViewController);

namespace {

struct KXClippingColorDefault
{
    // A reference, not a copy: it is bound to the key constants of the header, which live as long
    // as the program.
    const QString& key;
    const char* title;
    QColor color;
};

// In the order the defaults are written: black, white, range.
const KXClippingColorDefault kKXClippingColors[] = {{KXBlackClippingColorKey, "Black clipping:", QColor(0, 255, 0, 255)},
                                                    {KXWhiteClippingColorKey, "White clipping:", QColor(255, 0, 255, 255)},
                                                    {KXRangeClippingColorKey, "Exposure range:", QColor(0, 255, 0, 255)}};

// Writes each channel as two hex digits with alpha last, so QColor(255, 0, 255, 255) becomes
// "#FF00FFFF".
QString kxColorText(const QColor& color)
{
    return QStringLiteral("#%1%2%3%4")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .arg(color.alpha(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// "#RRGGBBAA"; anything else is invalid.
QColor kxColorFromText(const QString& text)
{
    // Parsed by hand because QColor reads nine-character names with alpha first. Here "#FF00FF80"
    // gives red 255, green 0, blue 255 and alpha 128.
    if (text.size() != 9 || !text.startsWith(QLatin1Char('#')))
        return {};
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return {};
    return QColor((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

void kxShowColor(QPushButton* button, const QString& key, const QColor& fallback)
{
    QColor color = kxColorFromText(KPUserDefaults::standardUserDefaults().stringForKey(key));
    if (!color.isValid())
        color = fallback;
    // name() leaves out alpha, so the button shows the opaque colour while the tooltip gives all
    // four channels.
    button->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
    button->setToolTip(kxColorText(color));
}

QWidget* kxBuildVisualControlsPane(KPResponder& owner)
{
    if (!dynamic_cast<KXPreferencesVisualControlsViewController*>(&owner))
        return nullptr;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* form = new QFormLayout;
    auto* unit = new QComboBox;
    unit->setObjectName(QStringLiteral("clippingUnitPopUp"));
    unit->addItems({QStringLiteral("Percent"), QStringLiteral("8 bit"), QStringLiteral("10 bit"), QStringLiteral("12 bit"),
                    QStringLiteral("14 bit"), QStringLiteral("16 bit")});
    form->addRow(QStringLiteral("Clipping unit:"), unit);
    auto* example = new QLabel;
    example->setObjectName(QStringLiteral("clippingExample"));
    form->addRow(QStringLiteral("Mid grey reads:"), example);
    // The pointers are guarded because a refresh may run after a widget has been deleted.
    const auto refreshUnit = [unit = QPointer<QComboBox>(unit), example = QPointer<QLabel>(example)] {
        const qint64 stored = KPUserDefaults::standardUserDefaults().integerForKey(KXClippingAdjustmentUnitIndexKey);
        if (unit) {
            // Without the blocker, showing a value would write it back: a stored 9 is shown as
            // entry 0, and the handler below would then overwrite the 9 with 0.
            const QSignalBlocker blocker(unit);
            unit->setCurrentIndex(stored >= 0 && stored < unit->count() ? int(stored) : 0);
        }
        if (example)
            example->setText(KXClippingValueTransformer::textForValue(0.5, int(stored)));
    };
    QObject::connect(unit, &QComboBox::currentIndexChanged, unit, [](int index) {
        // The index is -1 when the box has no current entry, and that must not be stored.
        if (index >= 0)
            KPUserDefaults::standardUserDefaults().setInteger(index, KXClippingAdjustmentUnitIndexKey);
    });
    std::vector<std::function<void()>> refreshers{refreshUnit};
    for (const KXClippingColorDefault& entry : kKXClippingColors) {
        auto* button = new QPushButton;
        button->setObjectName(entry.key);
        button->setFixedWidth(64);
        const QString key = entry.key;
        const QColor fallback = entry.color;
        // key and fallback are copies, since the lambda outlives this loop. The stored colour is
        // read at each click, so the dialog opens with the latest one.
        QObject::connect(button, &QPushButton::clicked, button, [button, key, fallback] {
            QColor current = kxColorFromText(KPUserDefaults::standardUserDefaults().stringForKey(key));
            auto* dialog = new QColorDialog(current.isValid() ? current : fallback, button->window());
            dialog->setOption(QColorDialog::ShowAlphaChannel);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // colorSelected comes only when the dialog is accepted, so cancelling stores nothing.
            // The button is not repainted here; the change notification does that.
            QObject::connect(dialog, &QColorDialog::colorSelected, button, [key](const QColor& color) {
                KPUserDefaults::standardUserDefaults().setString(kxColorText(color), key);
            });
            dialog->open();
        });
        form->addRow(QString::fromLatin1(entry.title), button);
        refreshers.push_back([button = QPointer<QPushButton>(button), key, fallback] {
            if (button)
                kxShowColor(button, key, fallback);
        });
    }
    layout->addLayout(form);
    layout->addStretch(1);
    pane->resize(580, 200);
    // The controls follow the keys, whoever writes them.
    auto* follower = new QObject(pane);
    const auto refreshAll = [refreshers] {
        for (const auto& refresh : refreshers)
            refresh();
    };
    auto observation = std::make_shared<KPNotificationObservation>(
        KPUserDefaultsDidChangeNotification, &defaults, [follower, refreshAll](const KPNotification&) {
            // A change made on another thread is queued to the follower's thread, where widgets
            // may be touched. Calls still queued when the follower is destroyed are dropped.
            QMetaObject::invokeMethod(follower, refreshAll, Qt::AutoConnection);
        });
    // The lambda holds the shared pointer, which keeps the observation alive after this function
    // returns and until the pane is destroyed.
    QObject::connect(follower, &QObject::destroyed, [observation] { observation->reset(); });
    // Fills the controls once now, since the observation reports only later changes.
    refreshAll();
    return pane;
}

const KPLayoutRegistration kKXVisualControlsPaneLayout("KXPreferencesVisualControlsView", kxBuildVisualControlsPane);

} // namespace

void KXPreferencesVisualControlsViewController::awakeFromNib()
{
    // A second call would observe every key twice and post each notification twice.
    if (!mObservations.empty())
        return;
    KPUserDefaultsController& controller = KPUserDefaultsController::sharedUserDefaultsController();
    const QString keys[] = {KXClippingAdjustmentUnitIndexKey, KXBlackClippingColorKey, KXWhiteClippingColorKey,
                            KXRangeClippingColorKey};
    for (const QString& key : keys) {
        const QString keyPath = QStringLiteral("values.") + key;
        // The callback captures this, so the observations are kept as members of the controller.
        // It also needs its own copy of key, because the array ends with this method.
        mObservations.push_back(
            kpObserve(&controller, keyPath, 0,
                      [this, key](const QString&, KPObject*, const KPKeyValueChange&) { defaultsValueChanged(key); }));
        // Reading the key lets the controller announce its next change from any writer.
        (void)controller.valueForKeyPath(keyPath);
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Looking for the key itself tells an absent unit from a stored 0, so only absent keys are
    // written and the user's choices stay.
    const QVariantMap stored = defaults.persistentDomain();
    if (!stored.contains(KXClippingAdjustmentUnitIndexKey))
        defaults.setInteger(0, KXClippingAdjustmentUnitIndexKey);
    for (const KXClippingColorDefault& entry : kKXClippingColors)
        if (!stored.contains(entry.key))
            defaults.setString(kxColorText(entry.color), entry.key);
}

void KXPreferencesVisualControlsViewController::defaultsValueChanged(const QString& key)
{
    if (key == KXClippingAdjustmentUnitIndexKey) {
        // The unit is set before the post, so that listeners who format values in response already
        // get the new unit.
        KXClippingValueTransformer::setUnit(
            int(KPUserDefaults::standardUserDefaults().integerForKey(KXClippingAdjustmentUnitIndexKey)));
        KPNotificationCenter::defaultCenter().post(KXClippingAdjustmentUnitIndexChangedNotification);
        return;
    }
    // The three colours share one notification, which does not say which of them changed.
    KPNotificationCenter::defaultCenter().post(KXClippingColorsChangedNotification);
}
