#include "app/playback/KXDisplaySettingsController.h"

#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXClippingValueTransformer.h"
#include "platform/rendering/ui/KRScopeViewController.h"
#include "app/shell/KXPreferencesVisualControlsViewController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPColor.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageTypes.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QApplication>
#include <QButtonGroup>
#include <QScreen>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

KP_REGISTER_SINGLETON_CLASS(KXDisplaySettingsController, KPObject, KXDisplaySettingsController::sharedReference);

namespace {
const QString kPanelIsHiddenKey = QStringLiteral("visualControlsPanelIsHidden");
const QString kFocusAssistSensitivityKey = QStringLiteral("focusAssistSensitivity");
const QStringList kAidKeys{KXDisplaySettingsController::kFocusAssist, KXDisplaySettingsController::kClipping,
                           KXDisplaySettingsController::kFalseColor, KXDisplaySettingsController::kExposureRange};
constexpr int kSliderSteps = 1000;

// The defaults key of a stored value.
QString defaultsKeyFor(const QString& key)
{
    return key == KXDisplaySettingsController::kFocusSensitivity ? kFocusAssistSensitivityKey : key;
}

const QVariantMap& storedValueDefaults()
{
    static const QVariantMap defaults{{KXDisplaySettingsController::kFocusSensitivity, 0.3},
                                      {KXDisplaySettingsController::kClippingWhites, 0.024},
                                      {KXDisplaySettingsController::kClippingBlacks, 0.024},
                                      {KXDisplaySettingsController::kExposureRangeRange, 0.1},
                                      {KXDisplaySettingsController::kExposureRangeLuminance, 0.4}};
    return defaults;
}

// "#RRGGBBAA" (the preferences' form) as a colour without its alpha; the fallback for other text.
KPColor colourFromText(const QString& text, const KPColor& fallback)
{
    bool ok = false;
    const quint32 value = text.startsWith(QLatin1Char('#')) && text.size() == 9 ? text.mid(1).toUInt(&ok, 16) : 0;
    if (!ok)
        return fallback;
    return KPColor::calibratedRGB(float((value >> 24) & 0xff) / 255.0f, float((value >> 16) & 0xff) / 255.0f,
                                  float((value >> 8) & 0xff) / 255.0f);
}

KPColor storedColour(const QString& key, const KPColor& fallback)
{
    return colourFromText(KPUserDefaults::standardUserDefaults().stringForKey(key), fallback);
}

QVariant vector(double x, double y, double z)
{
    return QVariant::fromValue(KPVector(x, y, z));
}

// The channel buttons' pictures: a disc of the channel's colour, ringed when selected.
QIcon channelIcon(const QString& imageName)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QString stem = imageName;
    stem.remove(QLatin1String("_s.png")).remove(QLatin1String(".png"));
    const QColor colour = stem.endsWith(QLatin1String("_rgb")) ? QColor(200, 200, 200)
                          : stem.endsWith(QLatin1String("_r")) ? QColor(220, 60, 60)
                          : stem.endsWith(QLatin1String("_g")) ? QColor(60, 200, 60)
                                                               : QColor(70, 110, 230);
    painter.setBrush(colour);
    painter.setPen(imageName.endsWith(QLatin1String("_s.png")) ? QPen(Qt::white, 2) : Qt::NoPen);
    painter.drawEllipse(QRectF(3, 3, 16, 16));
    return QIcon(pixmap);
}
} // namespace

const QStringList& KXDisplaySettingsController::displayKeys()
{
    static const QStringList keys{kFocusAssist,    kFocusSensitivity,   kClipping,
                                  kFalseColor,     kExposureRange,      kClippingWhites,
                                  kClippingBlacks, kExposureRangeRange, kExposureRangeLuminance};
    return keys;
}

std::shared_ptr<KXDisplaySettingsController> KXDisplaySettingsController::sharedReference()
{
    static const auto* shared =
        new std::shared_ptr<KXDisplaySettingsController>(std::make_shared<KXDisplaySettingsController>(SingletonTag{}));
    return *shared;
}

KXDisplaySettingsController& KXDisplaySettingsController::sharedController()
{
    return *sharedReference();
}

KXDisplaySettingsController::KXDisplaySettingsController(SingletonTag)
{
    for (const QString& key : kAidKeys)
        mValues.insert(key, false);
    for (auto it = storedValueDefaults().cbegin(); it != storedValueDefaults().cend(); ++it)
        mValues.insert(it.key(), float(it.value().toDouble()));
}

KXDisplaySettingsController::~KXDisplaySettingsController()
{
    delete mPanel.data();
}

void KXDisplaySettingsController::awakeFromNib()
{
    mUnitObservation = KPNotificationObservation(KXClippingAdjustmentUnitIndexChangedNotification, nullptr,
                                                 [this](const KPNotification&) { updateClippingValues(); });
    mColorsObservation = KPNotificationObservation(KXClippingColorsChangedNotification, nullptr,
                                                   [this](const KPNotification&) { updateClipping(); });
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const std::pair<QString, QVariant> written[] = {{KXClippingAdjustmentUnitIndexKey, 0},
                                                    {KXBlackClippingColorKey, QStringLiteral("#00FF00FF")},
                                                    {KXWhiteClippingColorKey, QStringLiteral("#FF00FFFF")},
                                                    {KXRangeClippingColorKey, QStringLiteral("#00FF00FF")}};
    for (const auto& [key, value] : written)
        if (!defaults.objectForKey(key).isValid())
            defaults.setObject(value, key);
    KXClippingValueTransformer::setUnit(int(defaults.integerForKey(KXClippingAdjustmentUnitIndexKey)));
    if (!defaults.boolForKey(kPanelIsHiddenKey))
        defaults.setBool(false, kPanelIsHiddenKey);
    {
        std::lock_guard lock(mMutex);
        mSelectedChannel = 0;
        for (const QString& key : kAidKeys)
            mValues.insert(key, false);
        for (auto it = storedValueDefaults().cbegin(); it != storedValueDefaults().cend(); ++it) {
            const QString stored = defaultsKeyFor(it.key());
            bool ok = false;
            float value = float(defaults.objectForKey(stored).toDouble(&ok));
            if (!ok || !defaults.objectForKey(stored).isValid()) {
                value = float(it.value().toDouble());
                defaults.setDouble(double(value), stored);
            }
            mValues.insert(it.key(), value);
        }
    }
    mAwake = true;
    updateChannelButtons();
    syncControls();
}

bool KXDisplaySettingsController::focusAssist() const
{
    return valueForKey(kFocusAssist).toBool();
}
bool KXDisplaySettingsController::clipping() const
{
    return valueForKey(kClipping).toBool();
}
bool KXDisplaySettingsController::falseColor() const
{
    return valueForKey(kFalseColor).toBool();
}
bool KXDisplaySettingsController::exposureRange() const
{
    return valueForKey(kExposureRange).toBool();
}
float KXDisplaySettingsController::focusSensitivity() const
{
    return valueForKey(kFocusSensitivity).toFloat();
}
float KXDisplaySettingsController::clippingWhites() const
{
    return valueForKey(kClippingWhites).toFloat();
}
float KXDisplaySettingsController::clippingBlacks() const
{
    return valueForKey(kClippingBlacks).toFloat();
}
float KXDisplaySettingsController::exposureRangeRange() const
{
    return valueForKey(kExposureRangeRange).toFloat();
}
float KXDisplaySettingsController::exposureRangeLuminance() const
{
    return valueForKey(kExposureRangeLuminance).toFloat();
}

void KXDisplaySettingsController::setDisplayValue(const QString& key, const QVariant& value)
{
    if (!displayKeys().contains(key))
        return;
    if (!mAwake)
        awakeFromNib();
    const bool aid = kAidKeys.contains(key);
    const QVariant stored = aid ? QVariant(value.toBool()) : QVariant(value.toFloat());
    changeValueForKey(key, [&] {
        std::lock_guard lock(mMutex);
        mValues.insert(key, stored);
    });
    if (aid) {
        // The others go off without a word of their own: the delegate hears of the change once.
        for (const QString& other : kAidKeys)
            if (other != key && valueForKey(other).toBool())
                changeValueForKey(other, [&] {
                    std::lock_guard lock(mMutex);
                    mValues.insert(other, false);
                });
    } else {
        KPUserDefaults::standardUserDefaults().setDouble(double(stored.toFloat()), defaultsKeyFor(key));
    }
    syncControls();
    tellDelegate();
}

void KXDisplaySettingsController::tellDelegate()
{

    if (mDelegate)
        mDelegate->didChangeDisplaySettings();
}

int KXDisplaySettingsController::selectedChannel() const
{
    std::lock_guard lock(mMutex);
    return mSelectedChannel;
}

void KXDisplaySettingsController::setSelectedChannel(int channel)
{
    {
        std::lock_guard lock(mMutex);
        mSelectedChannel = channel;
    }
    tellDelegate();
    updateChannelButtons();
}

void KXDisplaySettingsController::changeChannels(QAbstractButton* sender)
{
    const int tag = mChannelButtons.indexOf(sender);
    if (tag >= 0)
        setSelectedChannel(tag);
}

QStringList KXDisplaySettingsController::channelButtonImageNames(int channel)
{
    if (channel < 0 || channel > 3)
        return {};
    QStringList names{QStringLiteral("color_button_rgb"), QStringLiteral("color_button_r"), QStringLiteral("color_button_g"),
                      QStringLiteral("color_button_b")};
    for (int i = 0; i < names.size(); ++i)
        names[i] += i == channel ? QStringLiteral("_s.png") : QStringLiteral(".png");
    return names;
}

void KXDisplaySettingsController::updateChannelButtons()
{
    const QStringList names = channelButtonImageNames(selectedChannel());
    if (names.isEmpty())
        return;
    for (int i = 0; i < mChannelButtons.size() && i < names.size(); ++i)
        if (QAbstractButton* button = mChannelButtons.at(i)) {
            button->setProperty("imageName", names.at(i));
            button->setIcon(channelIcon(names.at(i)));
            button->setChecked(i == selectedChannel());
        }
}

void KXDisplaySettingsController::updateClippingValues()
{
    KXClippingValueTransformer::setUnit(
        int(KPUserDefaults::standardUserDefaults().integerForKey(KXClippingAdjustmentUnitIndexKey)));
    for (const QString& key : {kClippingWhites, kClippingBlacks, kExposureRangeRange, kExposureRangeLuminance})
        setDisplayValue(key, valueForKey(key));
}

void KXDisplaySettingsController::updateClipping()
{
    tellDelegate();
}

std::shared_ptr<KPFilter> KXDisplaySettingsController::filterForTimelineItem(const KRTimelineItem&)
{
    QList<std::shared_ptr<KPFilter>> filters;
    for (const QString& name :
         {QStringLiteral("CIColorMatrix"), QStringLiteral("KorvaneClipping"), QStringLiteral("KorvaneFocusAssist")}) {
        auto filter = KUFilterFactory::filterWithName(name);
        if (!filter)
            return nullptr;
        filters.append(filter);
    }
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray(filters);
    chain->exportInputImageKeyForFilter(filters.first());
    chain->exportOutputImageKeyForFilter(filters.last());
    return chain;
}

QVariantMap KXDisplaySettingsController::filterParametersForTimelineItem(const KRTimelineItem&)
{
    if (!mAwake)
        awakeFromNib();
    QVariantMap values;
    int channel = 0;
    {
        std::lock_guard lock(mMutex);
        values = mValues;
        channel = mSelectedChannel;
    }
    QVariant r = vector(1, 0, 0), g = vector(0, 1, 0), b = vector(0, 0, 1);
    if (channel == 1)
        r = g = b = vector(1, 0, 0);
    else if (channel == 2)
        r = g = b = vector(0, 1, 0);
    else if (channel == 3)
        r = g = b = vector(0, 0, 1);
    else if (channel != 0)
        r = g = b = vector(0, 0, 0);
    const bool clippingOn = values.value(kClipping).toBool();
    const bool rangeOn = values.value(kExposureRange).toBool();
    const bool focusOn = values.value(kFocusAssist).toBool();
    const int mode = rangeOn ? 1 : values.value(kFalseColor).toBool() ? 2 : 0;
    const auto colour = [](const QString& key, const KPColor& fallback) {
        return QVariant::fromValue(storedColour(key, fallback));
    };
    return {
        {QStringLiteral("inputRVector"), r},
        {QStringLiteral("inputGVector"), g},
        {QStringLiteral("inputBVector"), b},
        {QStringLiteral("inputClippingMode"), mode},
        {QStringLiteral("inputPrecisionBlacks"), clippingOn ? values.value(kClippingBlacks).toFloat() : 0.0f},
        {QStringLiteral("inputPrecisionWhites"), clippingOn ? values.value(kClippingWhites).toFloat() : 1.0f},
        {QStringLiteral("inputColorBlacks"), colour(KXBlackClippingColorKey, KPColor::calibratedRGB(0, 1, 0))},
        {QStringLiteral("inputColorWhites"), colour(KXWhiteClippingColorKey, KPColor::calibratedRGB(1, 0, 1))},
        {QStringLiteral("inputRangeRange"), rangeOn ? values.value(kExposureRangeRange).toFloat() : 0.0f},
        {QStringLiteral("inputRangePosition"), rangeOn ? values.value(kExposureRangeLuminance).toFloat() : 0.0f},
        {QStringLiteral("inputColorRange"), colour(KXRangeClippingColorKey, KPColor::calibratedRGB(0, 1, 0))},
        {QStringLiteral("inputEdgeSensitivity"),
         focusOn ? float(double(values.value(kFocusSensitivity).toFloat()) * 10.0) : 0.0f},
    };
}

QVariant KXDisplaySettingsController::valueForKey(const QString& key) const
{
    if (displayKeys().contains(key)) {
        std::lock_guard lock(mMutex);
        return mValues.value(key);
    }
    if (key == QLatin1String("panelIsHidden"))
        return panelIsHidden();
    return KPObject::valueForKey(key);
}

void KXDisplaySettingsController::setValueForKey(const QVariant& value, const QString& key)
{
    if (displayKeys().contains(key))
        setDisplayValue(key, value);
    else
        KPObject::setValueForKey(value, key);
}

KXDisplaySettingsHUDContentView::KXDisplaySettingsHUDContentView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void KXDisplaySettingsHUDContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF bounds = QRectF(rect());
    QPainterPath body;
    body.addRoundedRect(bounds, 10, 10);
    painter.fillPath(body, QColor::fromRgbF(0.1f, 0.1f, 0.1f, float(std::clamp(bodyOpacity(), 0.0, 1.0))));
    QPainterPath band;
    band.moveTo(bounds.left(), bounds.top() + kBandHeight);
    band.lineTo(bounds.left(), bounds.top() + 10);
    band.arcTo(QRectF(bounds.left(), bounds.top(), 20, 20), 180, -90);
    band.lineTo(bounds.right() - 10, bounds.top());
    band.arcTo(QRectF(bounds.right() - 20, bounds.top(), 20, 20), 90, -90);
    band.lineTo(bounds.right(), bounds.top() + kBandHeight);
    band.closeSubpath();
    painter.fillPath(band, QColor::fromRgbF(0.3f, 0.3f, 0.3f, float(std::clamp(bandOpacity(), 0.0, 1.0))));
}

void KXDisplaySettingsController::buildPanel()
{
    mPanel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    mPanel->setObjectName(QStringLiteral("displaySettingsPanel"));
    mPanel->setWindowTitle(QStringLiteral("Display Settings"));
    mPanel->setAccessibleName(QStringLiteral("Display Settings"));
    mPanel->setAttribute(Qt::WA_TranslucentBackground);
    // Shown with the player, never taking the keys from the main window.
    mPanel->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* outer = new QVBoxLayout(mPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new KXDisplaySettingsHUDContentView(mPanel);
    content->setObjectName(QStringLiteral("displaySettingsContent"));
    outer->addWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, KXDisplaySettingsHUDContentView::kBandHeight + 4, 10, 10);
    QPalette palette = content->palette();
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
    content->setPalette(palette);

    auto* channels = new QHBoxLayout;
    auto* group = new QButtonGroup(content);
    group->setExclusive(true);
    const QStringList titles{QStringLiteral("RGB"), QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
    for (int tag = 0; tag < titles.size(); ++tag) {
        auto* button = new QToolButton(content);
        button->setCheckable(true);
        button->setText(titles.at(tag));
        button->setAccessibleName(titles.at(tag));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        group->addButton(button, tag);
        channels->addWidget(button);
        mChannelButtons.append(button);
        // Assistive technologies toggle the button rather than click it: the state is what counts.
        QObject::connect(button, &QAbstractButton::toggled, button, [this, button](bool on) {
            if (on && channelButton(selectedChannel()) != button)
                changeChannels(button);
        });
    }
    layout->addLayout(channels);

    const std::pair<QString, QString> aids[] = {{kFocusAssist, QStringLiteral("Focus Assist")},
                                                {kClipping, QStringLiteral("Clipping")},
                                                {kFalseColor, QStringLiteral("False Color")},
                                                {kExposureRange, QStringLiteral("Exposure Range")}};
    const auto addSlider = [&](const QString& key, const QString& title) {
        auto* label = new QLabel(title, content);
        layout->addWidget(label);
        auto* slider = new QSlider(Qt::Horizontal, content);
        slider->setRange(0, kSliderSteps);
        slider->setAccessibleName(title);
        layout->addWidget(slider);
        mSliders.insert(key, slider);
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, key](int position) {
            const float value = float(position) / float(kSliderSteps);
            if (std::abs(value - valueForKey(key).toFloat()) > 0.5f / float(kSliderSteps))
                setDisplayValue(key, value);
        });
    };
    for (const auto& [key, title] : aids) {
        auto* box = new QCheckBox(title, content);
        box->setAccessibleName(title);
        layout->addWidget(box);
        mAidButtons.insert(key, box);
        QObject::connect(box, &QAbstractButton::toggled, box, [this, key = key](bool on) {
            if (on != valueForKey(key).toBool())
                setDisplayValue(key, on);
        });
        if (key == kFocusAssist)
            addSlider(kFocusSensitivity, QStringLiteral("Focus Sensitivity"));
        else if (key == kClipping) {
            addSlider(kClippingWhites, QStringLiteral("White Precision"));
            addSlider(kClippingBlacks, QStringLiteral("Black Precision"));
        } else if (key == kExposureRange) {
            addSlider(kExposureRangeLuminance, QStringLiteral("Exposure Luminance"));
            addSlider(kExposureRangeRange, QStringLiteral("Exposure Range Width"));
        }
    }
    mAnalyzeTarget = new QWidget(content);
    mAnalyzeTarget->setObjectName(QStringLiteral("analyzeTargetView"));
    mAnalyzeTarget->setMinimumSize(256, 128);
    layout->addWidget(mAnalyzeTarget);
    // The player's scope in its place, updated while the panel exists.
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    auto* analyzeLayout = new QVBoxLayout(mAnalyzeTarget);
    analyzeLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* scope = player.scopeController().scopeView();
    scope->setParent(mAnalyzeTarget);
    analyzeLayout->addWidget(scope);
    player.setUpdateScope(true);
    mPanel->adjustSize();
    mPanel->resize(std::max(mPanel->width(), 300), mPanel->height());
    if (!mAwake)
        awakeFromNib();
    updateChannelButtons();
    syncControls();
}

void KXDisplaySettingsController::syncControls()
{
    for (auto it = mAidButtons.cbegin(); it != mAidButtons.cend(); ++it)
        if (QAbstractButton* box = it.value()) {
            const QSignalBlocker blocker(box);
            box->setChecked(valueForKey(it.key()).toBool());
        }
    for (auto it = mSliders.cbegin(); it != mSliders.cend(); ++it)
        if (QSlider* slider = it.value()) {
            const QSignalBlocker blocker(slider);
            slider->setValue(int(std::lround(double(valueForKey(it.key()).toFloat()) * kSliderSteps)));
        }
}

QAbstractButton* KXDisplaySettingsController::channelButton(int tag) const
{
    return tag >= 0 && tag < mChannelButtons.size() ? mChannelButtons.at(tag).data() : nullptr;
}

QAbstractButton* KXDisplaySettingsController::aidButton(const QString& key) const
{
    return mAidButtons.value(key).data();
}

QWidget* KXDisplaySettingsController::panel()
{
    if (!mPanel)
        buildPanel();
    return mPanel;
}

bool KXDisplaySettingsController::isPanelVisible() const
{
    return mPanel && mPanel->isVisible();
}

void KXDisplaySettingsController::setDisplaySettingsHUD(QObject* sender)
{
    if (isPanelVisible())
        hideDisplaySettingsPanel(sender);
    else
        showDisplaySettingsPanel(sender);
}

bool KXDisplaySettingsController::panelIsHidden() const
{
    return KPUserDefaults::standardUserDefaults().boolForKey(kPanelIsHiddenKey);
}

void KXDisplaySettingsController::setPanelIsHidden(bool hidden)
{
    changeValueForKey(QStringLiteral("panelIsHidden"),
                      [&] { KPUserDefaults::standardUserDefaults().setBool(hidden, kPanelIsHiddenKey); });
}

void KXDisplaySettingsController::showDisplaySettingsPanel(QObject*)
{
    if (isPanelVisible())
        return;
    setPanelIsHidden(false);
    const bool placed = mPanel && mPanel->property("placed").toBool();
    panel()->show();
    if (!placed) {
        // First shown at the top right of the window in front, clear of the player's controls.
        const QWidget* front = QApplication::activeWindow();
        const QRect area = front && front != mPanel ? front->frameGeometry()
                           : mPanel->screen()       ? mPanel->screen()->availableGeometry()
                                                    : QRect();
        if (!area.isEmpty())
            mPanel->move(area.right() - mPanel->width() - 24, area.top() + 120);
        mPanel->setProperty("placed", true);
    } else {
        // Where it was when it was hidden: the window manager would place it anew.
        mPanel->move(mPanel->property("shownAt").toPoint());
    }
    mPanel->raise();
}

void KXDisplaySettingsController::hideDisplaySettingsPanel(QObject*)
{
    if (!isPanelVisible())
        return;
    setPanelIsHidden(true);
    mPanel->setProperty("shownAt", mPanel->pos());
    mPanel->hide();
}

void KXDisplaySettingsController::justOrderOutDisplaySettingsPanel()
{
    const bool hidden = panelIsHidden();
    hideDisplaySettingsPanel();
    setPanelIsHidden(hidden);
}
