#pragma once

#include "grading/surfaces/KXHardwarePanelController.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPApplication.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cmath>
#include <functional>

// The sensitivity for as long as the scope lives.
struct KXSensitivityScope
{
    explicit KXSensitivityScope(double s)
    {
        KPUserDefaults::standardUserDefaults().setDouble(s, KXHardwarePanelSteps::kSensitivityKey);
    }
    ~KXSensitivityScope()
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXHardwarePanelSteps::kSensitivityKey);
    }
};

// Counts the alert sounds while it lives.
struct KXBeepCounter
{
    int count = 0;
    KXBeepCounter()
    {
        KXHardwarePanelSteps::setBeepHook([this] { ++count; });
    }
    ~KXBeepCounter() { KXHardwarePanelSteps::setBeepHook({}); }
};

// Answers the given actions on the application object and records them.
struct KXActionRecorder
{
    QStringList performed;
    QStringList actions;
    explicit KXActionRecorder(const QStringList& answered) : actions(answered)
    {
        for (const QString& action : actions)
            KPApplication::shared().setActionHandler(action, [this, action](QObject*) { performed << action; });
    }
    ~KXActionRecorder()
    {
        for (const QString& action : actions)
            KPApplication::shared().setActionHandler(action, {});
    }
};

// The oracle of the step rule: a × s + b in double precision, then a float.
inline float kxOracleStep(double a, double b, double s)
{
    return static_cast<float>(a * static_cast<double>(static_cast<float>(s)) + b);
}

// The oracle of a ball move, in double precision: the drawn angle 360 − (a − 328) (mod 360),
// its position plus (du, dv), back through atan2 and the reverse shift; radius limited to 1.
struct KXOracleBall
{
    double angle;
    double radius;
};
inline KXOracleBall kxOracleBallMove(double angle, double radius, double du, double dv)
{
    double drawn = 360.0 - (angle - 328.0);
    if (drawn >= 360.0)
        drawn -= 360.0;
    const double u = std::sin(drawn * M_PI / 180.0) * radius + du;
    const double v = std::cos(drawn * M_PI / 180.0) * radius + dv;
    double phi = std::atan2(u, v);
    if (phi < 0)
        phi += 2 * M_PI;
    double back = 360.0 - phi * 180.0 / M_PI + 328.0;
    if (back >= 360.0)
        back -= 360.0;
    return {back, std::min(std::sqrt(u * u + v * v), 1.0)};
}

inline bool kxWaitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
