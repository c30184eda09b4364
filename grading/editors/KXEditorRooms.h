#pragma once

#include "grading/surfaces/KXEuphonixController.h"
#include "grading/surfaces/KXTangentHUBController.h"
#include "grading/surfaces/KXWaveController.h"

#include <memory>

class XBGradeProxy;

// An editor's rooms on the three kinds of control surface, each made at its first activation and
// kept for the editor's lifetime.
template <typename EuphonixRoom, typename WaveRoom, typename HubRoom> class KXEditorRooms
{
public:
    // Makes the surface's room current on it; false for a controller of another kind.
    bool activateOn(KXHardwarePanelController& panel)
    {
        if (dynamic_cast<KXEuphonixController*>(&panel))
            activate(panel, euphonix);
        else if (dynamic_cast<KXWaveController*>(&panel))
            activate(panel, wave);
        else if (dynamic_cast<KXTangentHUBController*>(&panel))
            activate(panel, hub);
        else
            return false;
        return true;
    }
    // Each room made so far hands the proxy to its current page itself.
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) const
    {
        if (euphonix)
            euphonix->setCurrentGradeProxy(proxy);
        if (wave)
            wave->setCurrentGradeProxy(proxy);
        if (hub)
            hub->setCurrentGradeProxy(proxy);
    }

    std::shared_ptr<EuphonixRoom> euphonix;
    std::shared_ptr<WaveRoom> wave;
    std::shared_ptr<HubRoom> hub;

private:
    template <typename Room> static void activate(KXHardwarePanelController& panel, std::shared_ptr<Room>& room)
    {
        if (!room)
            room = std::make_shared<Room>();
        panel.addRoom(room);
        panel.activateRoom(room);
    }
};
