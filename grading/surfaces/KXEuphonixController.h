#pragma once

#include "grading/surfaces/KXEuphonixDriver.h"
#include "grading/surfaces/KXHardwarePanelController.h"

#include <QMetaObject>

// The Euphonix events as a room or page takes them: each answers whether it handled the event.
class KXEuphonixEvents
{
public:
    virtual ~KXEuphonixEvents() = default;
    virtual bool switchDownWithID(int) { return false; }
    virtual bool knobDownWithIndex(quint64) { return false; }
    virtual bool knobAtIndexChangedValueTo(quint64, float) { return false; }
    virtual bool wheelWithIDTurnedBy(int, qint64) { return false; }
    virtual bool trackballWithIDTurnedBy(int, qint64, qint64) { return false; }
    virtual bool commandTriggeredWithGroupIDAtIndex(int, quint64) { return false; }
};

// Euphonix panels, through the driver while its vendor application runs (looked for at creation
// and at every reconnect). Panel events are dropped while a modal widget runs.
class KXEuphonixController : public KXHardwarePanelController, public KXEuphonixDriverDelegate
{
    KP_OBJECT(KXEuphonixController)
public:
    static inline const QString kIdentifier = QStringLiteral("com.korvane.panel.euphonix");

    explicit KXEuphonixController(std::shared_ptr<KXEuphonixDriver> driver);
    ~KXEuphonixController() override;

    // The connection, none while there is none.
    KXEuphonixDriver* manager() const { return mManager; }
    bool isConnected() const override { return mManager != nullptr; }
    QString identifier() const override { return kIdentifier; }
    // Connects when the vendor application runs, disconnects when it has gone.
    void setupEuphonix();
    // setupEuphonix(), then the current room is drawn on a connection.
    void reconnect() override;

    void switchDownWithID(int id) override;
    void knobDownWithIndex(quint64 knob) override;
    void knobAtIndexChangedValueTo(quint64 knob, float value) override;
    void wheelWithIDTurnedBy(int wheel, qint64 ticks) override;
    void trackballWithIDTurnedBy(int ball, qint64 x, qint64 y) override;
    void commandTriggeredWithGroupIDAtIndex(int group, quint64 index) override;

protected:
    void prepareRoom(Room& room) override;

private:
    std::shared_ptr<KXEuphonixDriver> mDriver;
    KXEuphonixDriver* mManager = nullptr;
    QMetaObject::Connection mTermination;
};

// A Euphonix room: the trackballs and wheels of the three channels, the reset and page
// switches, the command keys, and the six displays (labels, then "H:… S:…" and "L:…" values).
class KXEuphonixRoomController : public KXHardwarePanelRoomController, public KXEuphonixEvents
{
public:
    KXEuphonixDriver* euphonixManager() const { return mManager; }
    void setEuphonixManager(KXEuphonixDriver* manager) { mManager = manager; }

    void activate() override;
    // The page's knobs, then the value displays; blank without a grade proxy.
    void gradingChanged() override;
    void activatePage(const std::shared_ptr<Page>& page) override;
    void updateDisplayAtIndex(int slot, const KUARLTriple* triple);

    bool switchDownWithID(int id) override;
    bool wheelWithIDTurnedBy(int wheel, qint64 ticks) override;
    bool trackballWithIDTurnedBy(int ball, qint64 x, qint64 y) override;
    bool commandTriggeredWithGroupIDAtIndex(int group, quint64 index) override;
    // The action of a command key, empty for none.
    static QString actionForCommand(int group, quint64 index);

private:
    KXEuphonixDriver* mManager = nullptr;
};

class KXEuphonixAlexaRoom : public KXEuphonixRoomController
{
public:
    KXEuphonixAlexaRoom();
    std::shared_ptr<Page> defaultPage() const override;
};

class KXEuphonixCDLRoom : public KXEuphonixRoomController
{
public:
    KXEuphonixCDLRoom();
    std::shared_ptr<Page> defaultPage() const override;
};

// No pages: two spare knobs and the channel displays.
class KXEuphonixEmptyRoomController : public KXEuphonixRoomController
{
public:
    void activate() override;
};

// Six absolute knobs: named with their class bounds (or dark) at activation, moved to the
// grade's values at every grading change (0 without a grade proxy), written back as reported.
class KXEuphonixPageController : public KXHardwarePanelPageController, public KXEuphonixEvents
{
public:
    KXEuphonixDriver* euphonixManager() const { return mManager; }
    void setEuphonixManager(KXEuphonixDriver* manager) { mManager = manager; }

    void activate() override;
    void gradingChanged() override;
    bool knobAtIndexChangedValueTo(quint64 knob, float value) override;
    bool knobDownWithIndex(quint64 knob) override;

private:
    KXEuphonixDriver* mManager = nullptr;
};

#define KX_EUPHONIX_PAGE(Class)                                                                                             \
    class Class : public KXEuphonixPageController                                                                           \
    {                                                                                                                       \
    public:                                                                                                                 \
        QString gradeProxyClass() const override;                                                                           \
        const QList<KXKnobMapping>& knobMappings() const override;                                                          \
    };

KX_EUPHONIX_PAGE(KXEuphonixAlexaGeneralPage)
KX_EUPHONIX_PAGE(KXEuphonixAlexaAdvanced1stPage)
KX_EUPHONIX_PAGE(KXEuphonixAlexaAdvanced2ndPage)
KX_EUPHONIX_PAGE(KXEuphonixCDL1stPage)
KX_EUPHONIX_PAGE(KXEuphonixCDL2ndPage)
#undef KX_EUPHONIX_PAGE
