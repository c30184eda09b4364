/*
 * Turns input from a grading surface into changes of a grade proxy, addressed by key path. A
 * controller keeps one current room, and a room one current page plus the proxy it passes down to
 * that page. The page finds the row for a knob index, works out a new value and writes it back,
 * keeping increments within bounds read from the proxy's class. An active room redraws through
 * gradingChanged() when its proxy or page changes or the slot-values notification arrives. The
 * KXHardwarePanelSteps functions hold the step, ball and triple arithmetic that rooms and pages
 * share.
 */
#include "grading/surfaces/KXHardwarePanelController.h"

#include "grading/model/XBThreeWayGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPApplication.h"
#include "shared/media/KXGradeFactory.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

#include <QApplication>

#include <cmath>

// ---- KXKnobMapping

QString KXKnobMapping::firstKey() const
{
    const qsizetype dot = mKeyPath.indexOf(QLatin1Char('.'));
    return dot < 0 ? mKeyPath : mKeyPath.left(dot);
}

std::optional<QString> KXKnobMapping::secondKey() const
{
    const qsizetype dot = mKeyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    return mKeyPath.mid(dot + 1);
}

// ---- KXHardwarePanelPageController

KXHardwarePanelPageController::~KXHardwarePanelPageController() = default;

const QList<KXKnobMapping>& KXHardwarePanelPageController::knobMappings() const
{
    static const QList<KXKnobMapping> none;
    return none;
}

const KXKnobMapping* KXHardwarePanelPageController::knobMappingForIndex(quint64 index) const
{
    for (const KXKnobMapping& mapping : knobMappings()) {
        // The search ends at the first row with this index, so a nameless row also hides later
        // rows that share it. The pointer leads into the list from knobMappings() and is good for
        // as long as that list stays unchanged.
        if (mapping.index() == index)
            return mapping.name() ? &mapping : nullptr;
    }
    return nullptr;
}

namespace {

QString upperFirst(const QString& key)
{
    return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1);
}

// The class-level path of a bound: "min" + "FirstChannelRGB" + ".red".
QString boundKeyPath(const QString& prefix, const KXKnobMapping& mapping)
{
    // With the prefix "max", the one-key path "saturation" becomes "maxSaturation".
    QString path = prefix + upperFirst(mapping.firstKey());
    if (const auto second = mapping.secondKey())
        path += QLatin1Char('.') + *second;
    return path;
}

// The proxy's triple under the first key with the second key's component replaced.
QVariant withComponent(const XBGradeProxy& proxy, const KXKnobMapping& mapping, float value)
{
    const auto triple = kpObjectFromValue<KUTriple>(proxy.valueForKey(mapping.firstKey()));
    if (!triple)
        return {};
    // The change is made on a copy, so the triple read from the proxy stays as it was until the
    // proxy's setter gets the new one.
    auto changed = triple->tripleOfSameClass(triple->x(), triple->y(), triple->z());
    // The second key is dereferenced unchecked: call this for two-key paths alone, as both callers
    // do.
    changed->setValueForKey(value, *mapping.secondKey());
    return kpObjectValue(changed);
}

} // namespace

float KXHardwarePanelPageController::classBound(const QString& prefix, const KXKnobMapping& mapping) const
{
    return XBGradeProxy::classValueForKeyPath(gradeProxyClass(), boundKeyPath(prefix, mapping)).toFloat();
}

float KXHardwarePanelPageController::valueAtKeyPath(const QString& keyPath) const
{
    if (!mProxy || keyPath.isEmpty())
        return 0.0f;
    return mProxy->valueForKeyPath(keyPath).toFloat();
}

// Writes the value as given; the limits are applied by incrementKnobAtIndex() before it calls
// here.
void KXHardwarePanelPageController::setKnobAtIndex(quint64 index, float value)
{
    const KXKnobMapping* mapping = knobMappingForIndex(index);
    if (!mapping || mapping->keyPath().isEmpty() || !mProxy)
        return;
    const QVariant result = mapping->secondKey() ? withComponent(*mProxy, *mapping, value) : QVariant(value);
    if (result.isValid())
        mProxy->setValueForKey(result, mapping->firstKey());
}

void KXHardwarePanelPageController::incrementKnobAtIndex(quint64 index, float delta)
{
    const KXKnobMapping* mapping = knobMappingForIndex(index);
    if (!mapping || mapping->keyPath().isEmpty() || !mProxy)
        return;
    // The cache is keyed by the knob index alone, so an index must keep its key path once it has
    // been turned.
    auto bounds = mBounds.constFind(index);
    if (bounds == mBounds.cend())
        bounds =
            mBounds.insert(index, {classBound(QStringLiteral("min"), *mapping), classBound(QStringLiteral("max"), *mapping)});
    const auto [minimum, maximum] = *bounds;
    float value = valueAtKeyPath(mapping->keyPath()) + delta;
    // With bounds of 0 and 2, for example, a value of 1.9 and a delta of 0.3 give 2.2, which is
    // stored as 2.
    if (minimum > value)
        value = minimum;
    if (value > maximum)
        value = maximum;
    setKnobAtIndex(index, value);
}

void KXHardwarePanelPageController::resetKnobWithIndex(quint64 index)
{
    const KXKnobMapping* mapping = knobMappingForIndex(index);
    if (!mapping || mapping->keyPath().isEmpty() || !mProxy)
        return;
    QVariant result;
    // A two-key path resets one component and keeps the other two; a one-key path passes the class
    // default on as it is, without turning it into a float.
    if (mapping->secondKey())
        result = withComponent(*mProxy, *mapping, classBound(QStringLiteral("default"), *mapping));
    else
        result = XBGradeProxy::classValueForKeyPath(gradeProxyClass(), boundKeyPath(QStringLiteral("default"), *mapping));
    if (result.isValid())
        mProxy->setValueForKey(result, mapping->firstKey());
}

// ---- KXHardwarePanelRoomController

KXHardwarePanelRoomController::~KXHardwarePanelRoomController() = default;

void KXHardwarePanelRoomController::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    mProxy = proxy;
    // The page must have the new proxy before gradingChanged() runs, or it would show the old
    // values.
    if (mCurrentPage)
        mCurrentPage->setCurrentGradeProxy(proxy);
    if (mActive)
        gradingChanged();
}

void KXHardwarePanelRoomController::activate()
{
    if (mCurrentPage)
        activatePage(mCurrentPage);
    else
        gradingChanged(); // a room without pages still shows its own values
    mGradingObservation = KPNotificationObservation(kKXSlotValuesHaveChangedNotification, nullptr,
                                                    [this](const KPNotification&) { gradingChanged(); });
    mActive = true;
}

void KXHardwarePanelRoomController::deactivate()
{
    // The flag and the observation go first, so that no grading change draws on the page while it
    // shuts down.
    mActive = false;
    mGradingObservation.reset();
    if (mCurrentPage)
        mCurrentPage->deactivate();
}

void KXHardwarePanelRoomController::gradingChanged()
{
    if (mCurrentPage)
        mCurrentPage->gradingChanged();
}

void KXHardwarePanelRoomController::activatePage(const std::shared_ptr<Page>& page)
{
    if (!page)
        return;
    if (mCurrentPage)
        mCurrentPage->deactivate();
    mCurrentPage = page;
    // A page gets its proxy when it becomes current, since setCurrentGradeProxy() reaches no other
    // page. This must come before activate(), which may already read values.
    page->setCurrentGradeProxy(mProxy);
    page->activate();
    gradingChanged();
}

bool KXHardwarePanelRoomController::activateNextPage()
{
    // No current page, or one outside the list, gives -1. With three pages, index 2 fails as 2 + 1
    // reaches the size.
    const qsizetype at = mPages.indexOf(mCurrentPage);
    if (at < 0 || at + 1 >= mPages.size())
        return false;
    activatePage(mPages[at + 1]);
    return true;
}

bool KXHardwarePanelRoomController::activatePreviousPage()
{
    const qsizetype at = mPages.indexOf(mCurrentPage);
    // Covers both the first page at 0 and a page not found at -1.
    if (at <= 0)
        return false;
    activatePage(mPages[at - 1]);
    return true;
}

// ---- KXHardwarePanelController

KXHardwarePanelController::~KXHardwarePanelController()
{
    // The editors may keep the room: it no longer draws on this controller's surface.
    if (mCurrentRoom)
        mCurrentRoom->deactivate();
}

void KXHardwarePanelController::addRoom(const std::shared_ptr<Room>& room)
{
    if (room && !mRooms.contains(room))
        mRooms.append(room);
}

void KXHardwarePanelController::makeRoomCurrent(const std::shared_ptr<Room>& room)
{
    if (room == mCurrentRoom)
        return;
    if (mCurrentRoom)
        mCurrentRoom->deactivate();
    mCurrentRoom = room;
}

void KXHardwarePanelController::activateRoom(const std::shared_ptr<Room>& room)
{
    if (!room)
        return;
    makeRoomCurrent(room);
    // The room needs its driver before activate(), which may draw on the surface.
    prepareRoom(*room);
    room->activate();
}

QVariant KXHardwarePanelController::valueForKey(const QString& key) const
{
    if (key == kIsConnectedKey)
        return isConnected();
    if (key == QLatin1String("identifier"))
        return identifier();
    return KPObject::valueForKey(key);
}

void KXHardwarePanelController::noteConnectionMayHaveChanged()
{
    // The first call announces whatever the state is, because an empty optional equals neither
    // true nor false. The stored flag just filters repeats; valueForKey() reads isConnected()
    // directly.
    const bool connected = isConnected();
    if (mAnnouncedConnection == connected)
        return;
    willChangeValueForKey(kIsConnectedKey);
    mAnnouncedConnection = connected;
    didChangeValueForKey(kIsConnectedKey);
}

bool KXHardwarePanelController::modalSessionRuns()
{
    // Without a QApplication, as under a plain QCoreApplication, there are no widgets and the
    // answer is false.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
}

// ---- KXHardwarePanelSteps

namespace KXHardwarePanelSteps {

namespace {
std::function<void()>& beepHook()
{
    static std::function<void()> hook;
    return hook;
}

const QString& channelKey(int channel)
{
    static const QString keys[] = {QStringLiteral("firstChannelARL"), QStringLiteral("secondChannelARL"),
                                   QStringLiteral("thirdChannelARL")};
    // Not range-checked: channel must be 1 to 3, which defaultChannelARL() ensures before the
    // call.
    return keys[channel - 1];
}
} // namespace

void registerSensitivityDefault()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{kSensitivityKey, 0.5}});
}

float sensitivity()
{
    // Registered at the first use of a step too, as by the manager.
    static const bool registered = (registerSensitivityDefault(), true);
    (void)registered;
    return KPUserDefaults::standardUserDefaults().objectForKey(kSensitivityKey).toFloat();
}

float step(double a, double b)
{
    // With a sensitivity of 0.5, step(28.0, 2.0) is 28 × 0.5 + 2 = 16.
    return static_cast<float>(a * static_cast<double>(sensitivity()) + b);
}

std::shared_ptr<KUARLTriple> movedOnBall(const KUARLTriple& triple, float du, float dv)
{
    const KXAngleShiftValueTransformer transformer(kColorBallAngleShift);
    const double radians = static_cast<double>(transformer.transformedFloat(triple.angle())) * M_PI / 180.0;
    // Sine gives u and cosine v, so atan2(u, v) below undoes this pair. For a shifted angle of 90
    // and a radius of 0.5, u is 0.5 and v about 0; a du of 0.3 leads to radius 0.8 at the same
    // angle. At radius 0 the old angle has no effect.
    float u = std::sin(static_cast<float>(radians)) * triple.radius();
    float v = std::cos(static_cast<float>(radians)) * triple.radius();
    u += du;
    v += dv;
    float phi = std::atan2(u, v);
    // atan2 returns -π to π; a negative angle moves up by a full turn, so -90 degrees becomes 270.
    if (phi < 0)
        phi += static_cast<float>(2.0 * M_PI);
    float radius = std::sqrt(u * u + v * v);
    if (radius > 1.0f)
        radius = 1.0f;
    const float angle = transformer.reverseTransformedFloat(static_cast<float>(phi * 180.0 / M_PI));
    return KUARLTriple::tripleWithAngle(angle, radius, triple.level());
}

float clampedLevel(float level, float lower, float upper)
{
    // Callers add their delta first. Were lower above upper, lower would win, as it is applied
    // last.
    if (level > upper)
        level = upper;
    if (level < lower)
        level = lower;
    return level;
}

bool sendAction(const QString& action)
{
    return KPApplication::shared().tryToPerform(action, nullptr);
}

void beep()
{
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

void setBeepHook(std::function<void()> hook)
{
    beepHook() = std::move(hook);
}

void sendActionOrBeep(const QString& action)
{
    if (!sendAction(action))
        beep();
}

std::shared_ptr<KUARLTriple> channelARL(XBGradeProxy* proxy, int channel)
{
    // A null proxy fails the cast like one of another class, so callers need no check of their
    // own.
    const auto* threeWay = dynamic_cast<XBThreeWayGradeProxy*>(proxy);
    if (!threeWay)
        return nullptr;
    switch (channel) {
    case 1:
        return threeWay->firstChannelARL();
    case 2:
        return threeWay->secondChannelARL();
    case 3:
        return threeWay->thirdChannelARL();
    default:
        return nullptr;
    }
}

void setChannelARL(XBGradeProxy* proxy, int channel, const std::shared_ptr<KUARLTriple>& triple)
{
    auto* threeWay = dynamic_cast<XBThreeWayGradeProxy*>(proxy);
    if (!threeWay || !triple)
        return;
    if (channel == 1)
        threeWay->setFirstChannelARL(triple);
    else if (channel == 2)
        threeWay->setSecondChannelARL(triple);
    else if (channel == 3)
        threeWay->setThirdChannelARL(triple);
}

std::shared_ptr<KUARLTriple> defaultChannelARL(XBGradeProxy* proxy, int channel)
{
    if (!dynamic_cast<XBThreeWayGradeProxy*>(proxy) || channel < 1 || channel > 3)
        return nullptr;
    return kpObjectFromValue<KUARLTriple>(
        proxy->classValueForKeyPath(QStringLiteral("default") + upperFirst(channelKey(channel))));
}

void resetChannelLevel(XBGradeProxy* proxy, int channel)
{
    const auto current = channelARL(proxy, channel);
    const auto fallback = defaultChannelARL(proxy, channel);
    if (current && fallback)
        setChannelARL(proxy, channel, current->tripleWithLevel(fallback->level()));
}

void resetChannelBall(XBGradeProxy* proxy, int channel)
{
    const auto current = channelARL(proxy, channel);
    const auto fallback = defaultChannelARL(proxy, channel);
    if (current && fallback)
        setChannelARL(proxy, channel, current->tripleWithAngle(fallback->angle())->tripleWithRadius(fallback->radius()));
}

} // namespace KXHardwarePanelSteps
