/*
 * Turns an xy chromaticity into a temperature and a tint by finding the two isotemperature lines
 * on either side of it and interpolating between them. Both constructors end in the atomic
 * setters, so the computed pair is stored as two separate writes, temperature first.
 */
#include "decoders/cinemadng/DNGprocessor/KRColorTemperature.h"

#include <cmath>

namespace {

// Robertson's isotemperature lines: mired, u, v of the Planckian locus, slope of the line.
const double isotemperatureLines[31][4] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.3047},   {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.1874, 0.28668, -0.40955},
    {90, 0.1888, 0.28997, -0.44278},   {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.2401, 0.34308, -2.0637},   {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.264, 0.352, -3.5814},      {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.3132, 0.35968, -15.628},   {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.77},
    {600, 0.33724, 0.36051, -116.45}};

}

KRColorTemperature::KRColorTemperature(double temperature, double tint)
{
    setTemperature(temperature);
    setTint(tint);
}

KRColorTemperature::KRColorTemperature(KRXYCoordinate xy)
{
    updateTemperatureAndTintWithXYCoordinate(xy);
}

void KRColorTemperature::updateTemperatureAndTintWithXYCoordinate(KRXYCoordinate xy)
{
    // CIE 1960 uv from xy. For x = 0.3127, y = 0.3290, e is 3.1613, giving u = 0.1978 and v =
    // 0.3122.
    const double e = 1.5 - xy.x + 6.0 * xy.y;
    const double u = 2.0 * xy.x / e;
    const double v = 3.0 * xy.y / e;
    double lastDt = 0, lastDu = 0, lastDv = 0;
    double du = 0, dv = 0, dt = 0;
    int i = 1;
    // Starts at row 1 so that row i - 1 exists, and the break at 30 keeps i inside the table.
    for (; i <= 30; ++i) {
        const double* row = isotemperatureLines[i];
        const double length = std::sqrt(1.0 + row[3] * row[3]);
        du = 1.0 / length;
        dv = row[3] / length;
        dt = -(u - row[1]) * dv + (v - row[2]) * du;
        // dt is the signed distance from the line; the first value that is not positive means the
        // point lies between this row and the one before.
        if (dt <= 0 || i == 30) {
            break;
        }
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }
    // Past the last line the result is held at row 30: f becomes 0 and the temperature 1000000 /
    // 600, about 1667 K.
    if (dt > 0) {
        dt = 0;
    }
    dt = -dt;
    // f is the weight of the previous row. In the example above, distances 0.0014 and 0.0080
    // around 150 and 175 mired give f = 0.85, hence 153.7 mired or about 6500 K. At row 1 lastDt
    // is still 0, so the formula would give f = 1 and a division by 0 mired.
    const double f = i == 1 ? 0.0 : dt / (lastDt + dt);
    const double* previous = isotemperatureLines[i - 1];
    const double* row = isotemperatureLines[i];
    const double temperature = 1000000.0 / (previous[0] * f + row[0] * (1 - f));
    const double uu = u - (previous[1] * f + row[1] * (1 - f));
    const double vv = v - (previous[2] * f + row[2] * (1 - f));
    du = du * (1 - f) + lastDu * f;
    dv = dv * (1 - f) + lastDv * f;
    // A mix of two unit vectors is shorter than 1, so it is normalised before the offset is
    // projected onto it.
    const double length = std::sqrt(du * du + dv * dv);
    du /= length;
    dv /= length;
    setTemperature(temperature);
    setTint((uu * du + vv * dv) * -3000.0);
}
