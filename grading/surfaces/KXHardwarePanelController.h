#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class XBGradeProxy;
class KUARLTriple;

// One row of a surface page's knob table: the knob's shown name, its identifier on the surface
// (a knob number, or a hub parameter identifier) and the grade-proxy key path it changes. A row
// without a name is never found; a row with an empty name and no key path stands for a knob
// without a function.
class KXKnobMapping
{
public:
    KXKnobMapping(std::optional<QString> name, quint64 index, QString keyPath = {})
        : mName(std::move(name)), mIndex(index), mKeyPath(std::move(keyPath))
    {
    }
    static KXKnobMapping mappingWithName(const std::optional<QString>& name, quint64 index, const QString& keyPath)
    {
        return KXKnobMapping(name, index, keyPath);
    }

    const std::optional<QString>& name() const { return mName; }
    void setName(const std::optional<QString>& name) { mName = name; }
    quint64 index() const { return mIndex; }
    void setIndex(quint64 index) { mIndex = index; }
    // Empty: no key path.
    const QString& keyPath() const { return mKeyPath; }
    void setKeyPath(const QString& keyPath) { mKeyPath = keyPath; }
    // The key before the first "."; the one after it, or none for a one-key path.
    QString firstKey() const;
    std::optional<QString> secondKey() const;

private:
    std::optional<QString> mName;
    quint64 mIndex = 0;
    QString mKeyPath;
};

// The knob assignments inside a room: a fixed table of mappings over the class-level bounds and
// defaults of one grade-proxy class (named, and read by name through the proxies' tables).
// Without a grade proxy every change does nothing.
class KXHardwarePanelPageController
{
public:
    virtual ~KXHardwarePanelPageController();

    virtual void activate() {}
    virtual void deactivate() {}
    // The grade or the page changed: the page shows the proxy's values again.
    virtual void gradingChanged() {}

    const std::shared_ptr<XBGradeProxy>& currentGradeProxy() const { return mProxy; }
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) { mProxy = proxy; }

    // The class whose bounds the page uses; empty in the base.
    virtual QString gradeProxyClass() const { return {}; }
    virtual const QList<KXKnobMapping>& knobMappings() const;

    // The first row of that index when it has a name; none otherwise.
    const KXKnobMapping* knobMappingForIndex(quint64 index) const;
    void resetKnobWithIndex(quint64 index);
    void setKnobAtIndex(quint64 index, float value);
    // Adds delta, kept within the class's min and max for the key path.
    void incrementKnobAtIndex(quint64 index, float delta);

    // The class value "min…", "max…" or "default…" for the mapping's key path, as a float.
    float classBound(const QString& prefix, const KXKnobMapping& mapping) const;
    // The proxy's value at the key path as a float; 0 without a proxy.
    float valueAtKeyPath(const QString& keyPath) const;

private:
    std::shared_ptr<XBGradeProxy> mProxy;
    // The min and max of each knob, read once: the class tables never change.
    mutable QHash<quint64, std::pair<float, float>> mBounds;
};

// A controller's behaviour for one kind of grade: its pages, one current, and the grade proxy it
// edits. While active it follows kKXSlotValuesHaveChangedNotification.
class KXHardwarePanelRoomController
{
public:
    using Page = KXHardwarePanelPageController;

    virtual ~KXHardwarePanelRoomController();

    const QList<std::shared_ptr<Page>>& pages() const { return mPages; }
    void setPages(const QList<std::shared_ptr<Page>>& pages) { mPages = pages; }
    Page* currentPage() const { return mCurrentPage.get(); }
    void setCurrentPage(const std::shared_ptr<Page>& page) { mCurrentPage = page; }
    const std::shared_ptr<XBGradeProxy>& currentGradeProxy() const { return mProxy; }
    // Hands the proxy (or none) to the current page too; an active room shows it at once.
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy);

    virtual std::shared_ptr<Page> defaultPage() const { return nullptr; }
    virtual void activate();
    virtual void deactivate();
    virtual void gradingChanged();
    virtual void activatePage(const std::shared_ptr<Page>& page);
    // False, changing nothing, on the last (first) page or when the current page is not a page of the room.
    bool activateNextPage();
    bool activatePreviousPage();
    bool isActive() const { return mActive; }

    // The first page whose class is exactly T.
    template <typename T> std::shared_ptr<Page> pageOfClass() const
    {
        for (const auto& page : mPages)
            if (page && typeid(*page) == typeid(T))
                return page;
        return nullptr;
    }

private:
    QList<std::shared_ptr<Page>> mPages;
    std::shared_ptr<Page> mCurrentPage;
    std::shared_ptr<XBGradeProxy> mProxy;
    KPNotificationObservation mGradingObservation;
    bool mActive = false;
};

// The controller of one kind of surface: the delegate of its driver, which hands every driver
// event to the current room's current page, else to the current room, else drops it. Events
// that would change a grade or send a command are dropped while a modal widget runs.
class KXHardwarePanelController : public KPObject
{
    KP_OBJECT(KXHardwarePanelController)
public:
    using Room = KXHardwarePanelRoomController;
    static inline const QString kIsConnectedKey = QStringLiteral("isConnected");

    ~KXHardwarePanelController() override;

    // The rooms the editors gave: each once, in the order given.
    const QList<std::shared_ptr<Room>>& rooms() const { return mRooms; }
    void addRoom(const std::shared_ptr<Room>& room);
    Room* currentRoom() const { return mCurrentRoom.get(); }
    const std::shared_ptr<Room>& currentRoomReference() const { return mCurrentRoom; }
    void setCurrentRoom(const std::shared_ptr<Room>& room) { mCurrentRoom = room; }

    // Makes the room current (deactivating the one before) and activates it, also when it was
    // current already: the surface is drawn again.
    virtual void activateRoom(const std::shared_ptr<Room>& room);
    virtual void reconnect() {}
    virtual QString identifier() const { return {}; }
    virtual bool isConnected() const { return false; }

    QVariant valueForKey(const QString& key) const override;

    // True while a modal widget runs: panel input that edits or commands is then dropped.
    static bool modalSessionRuns();

protected:
    // Deactivates the current room and makes room current, unless it is current already.
    void makeRoomCurrent(const std::shared_ptr<Room>& room);
    // Gives the room the subclass's driver before it is activated.
    virtual void prepareRoom(Room&) {}
    // Announces isConnected when it differs from the last announced value.
    void noteConnectionMayHaveChanged();

    // Page first, then room; true when one of them handled the event.
    template <typename Handler> bool forward(const std::function<bool(Handler&)>& event) const
    {
        Room* room = currentRoom();
        if (!room)
            return false;
        if (auto* page = dynamic_cast<Handler*>(room->currentPage()); page && event(*page))
            return true;
        if (auto* handler = dynamic_cast<Handler*>(room); handler && event(*handler))
            return true;
        return false;
    }

private:
    QList<std::shared_ptr<Room>> mRooms;
    std::shared_ptr<Room> mCurrentRoom;
    std::optional<bool> mAnnouncedConnection;
};

// What the rooms and pages share: the step rule, the colour-ball geometry and application actions.
namespace KXHardwarePanelSteps {
inline const QString kSensitivityKey = QStringLiteral("hardwarePanelSensitivityFactor");
inline constexpr float kColorBallAngleShift = 328.0f;

// Registers hardwarePanelSensitivityFactor = 0.5.
void registerSensitivityDefault();
// The user default, read anew for each event.
float sensitivity();
// a × s + b in double precision, stored as a float.
float step(double a, double b);

// The triple moved on its colour ball: the drawn position (angle shifted by 328 degrees, sine
// and cosine of the double radian angle in single precision) plus (du, dv), back to an angle
// and a radius limited to 1; the level is kept.
std::shared_ptr<KUARLTriple> movedOnBall(const KUARLTriple& triple, float du, float dv);
// The level plus delta, kept within [lower, upper] (upper checked first).
float clampedLevel(float level, float lower, float upper);

// Asks the application object and the responders behind it to perform the action; true when
// one did.
bool sendAction(const QString& action);
// The system alert sound (or the hook tests install).
void beep();
void setBeepHook(std::function<void()> hook);
// Sends the action and beeps when nobody performs it.
void sendActionOrBeep(const QString& action);

// Channel 1 to 3 of a three-way proxy as an ARL triple (null for another proxy or channel), set
// back, and the class default ARL of the channel ("defaultFirstChannelARL" …).
std::shared_ptr<KUARLTriple> channelARL(XBGradeProxy* proxy, int channel);
void setChannelARL(XBGradeProxy* proxy, int channel, const std::shared_ptr<KUARLTriple>& triple);
std::shared_ptr<KUARLTriple> defaultChannelARL(XBGradeProxy* proxy, int channel);
// The channel's level back to the default's (angle and radius kept), or its angle and radius
// back to the default's (level kept).
void resetChannelLevel(XBGradeProxy* proxy, int channel);
void resetChannelBall(XBGradeProxy* proxy, int channel);
} // namespace KXHardwarePanelSteps
