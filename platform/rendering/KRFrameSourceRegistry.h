#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <functional>
#include <memory>

class KRFrameSource;
class KRImportSettings;
class KRPlayable;

// The frame source formats, in an explicit list (platform/rendering/sources/, one file each):
// the first format that takes a playable opens it. A playable that no format takes gets
// "No decoder for <path>".
class KRFrameSourceRegistry
{
public:
    struct Format
    {
        QString name;
        std::function<bool(const KRPlayable&)> takesPlayable;
        std::function<std::unique_ptr<KRFrameSource>(const KRPlayable&, const std::shared_ptr<KRImportSettings>&, KPError*)> open;
    };

    static KRFrameSourceRegistry& shared();
    QStringList formatNames() const;
    // Puts a format before the listed ones (tests register fakes this way).
    void registerFormat(const Format& format);
    void unregisterFormat(const QString& name);

    std::unique_ptr<KRFrameSource> frameSourceForPlayable(const KRPlayable& playable,
                                                          const std::shared_ptr<KRImportSettings>& importSettings,
                                                          KPError* error = nullptr) const;

private:
    KRFrameSourceRegistry();
    struct Impl;
    std::unique_ptr<Impl> d;
};
