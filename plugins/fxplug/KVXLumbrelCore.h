#pragma once

#include <QString>
#include <memory>

class KPFilter;
class KPImage;

// A log-to-video effect without its host and without parameters: the frame through its filter
// with the filter's defaults. The variants differ only in their names.
class KVXLumbrelCore
{
public:
    virtual ~KVXLumbrelCore();

    QString filterName() const { return mFilterName; }
    bool hasFilter() const { return bool(mFilter); }
    // The frame through the filter with its defaults; null for no input, and null with the
    // variant's "ERROR: Unable to create …" line without the filter.
    std::shared_ptr<KPImage> renderFrame(const std::shared_ptr<KPImage>& input) const;

protected:
    // Loads the filter; a missing unit logs where it was looked for and that loading failed.
    KVXLumbrelCore(const QString& filterName, const QString& missingFilterMessage);

private:
    QString mFilterName;
    QString mMissingFilterMessage;
    std::shared_ptr<KPFilter> mFilter;
};

// CineStyle (DSLR) footage through "KorvaneCineStyleLumbrel".
class KVXDSLRLumbrelCore : public KVXLumbrelCore
{
public:
    KVXDSLRLumbrelCore();
};

// S-Log2 footage through "KorvaneSLumbrel" with its defaults (the formula, never a LUT).
class KVXSLumbrelCore : public KVXLumbrelCore
{
public:
    KVXSLumbrelCore();
};
