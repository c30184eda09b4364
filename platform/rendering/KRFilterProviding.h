#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

class KPFilter;
class KRTimelineItem;

// The names under which a timeline item's filter takes its picture and gives the result.
inline const QString kKRFilterInputKey_inputImage = QStringLiteral("inputImage");
inline const QString kKRFilterOutputKey_outputImage = QStringLiteral("outputImage");

// Whoever renders a timeline asks its filter provider, per item, for the filter that turns the
// decoded frame into the output frame and for the values to set on it. Called from rendering
// threads.
class KRFilterProviding
{
public:
    virtual ~KRFilterProviding() = default;
    // Null for no filter.
    virtual std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) = 0;
    virtual QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) = 0;
};
