#pragma once

#include <QList>
#include <QString>

// One parameter of an effect as the host would create it: float sliders (delta 1, no flags) and
// custom parameters (flags 96, no default), with the filter key the value goes to.
struct KVXEffectParameter
{
    enum class Kind { FloatSlider, Custom };

    int identifier = 0;
    QString name;
    Kind kind = Kind::FloatSlider;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float sliderMinimum = 0.0f;
    float sliderMaximum = 0.0f;
    float delta = 0.0f;
    int flags = 0;
    // Empty where the parameter sets no key of the filter.
    QString filterKey;
};
