#pragma once

#include "grading/model/KGLookupTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringView>
#include <mutex>
#include <vector>

// A 3D lookup table: lutSize³ entries of four 32-bit floats (red, green, blue, alpha), blue
// varying fastest and red slowest. Text is read through a line-driven parser whose steps the
// format subclasses (grading/model/formats/lut/) fill in, and written as header, one line per
// lattice point and footer. The base accepts no size, so only a format class yields a LUT.
//
// The initialisers are called once on a new instance; false means the instance yields nothing
// and is to be dropped. Afterwards the LUT is only read, from any thread.
class KG3DLUT : public KGLookupTable
{
    KP_OBJECT(KG3DLUT)
public:
    ~KG3DLUT() override;

    // Files above this size are refused before they are read.
    static constexpr qint64 kMaximumFileSize = 64 * 1024 * 1024;

    bool initWithLutString(const QString& text);
    // Reads the file as UTF-8 and names the LUT after the path's last component.
    bool initWithPath(const QString& path);
    // Takes data in the lattice's own order.
    bool initWithLutData(const QByteArray& data, quint64 size);

    QByteArray lutData() const { return mLutData; }
    quint64 lutSize() const { return mLutSize; }
    // The data's length fits the size and the format accepts the size; logs why not.
    bool hasValidSize() const;

    // 0: the lattice's own order; 1: red fastest, blue slowest.
    virtual int lutOrder() const { return 0; }
    virtual QList<quint64> acceptsLUTSizes() const { return {}; }
    virtual QString lutHeader() const;
    virtual QString lutFooter() const;
    // One lattice line; null when the entry cannot be written.
    QString lutEntryForValues(const float* values) const;
    // The whole file text; null when an entry cannot be written.
    QString lutString() const;

    // The other entry order (applied twice it gives the input back).
    QByteArray reorderedLUTData() const;
    // lutSize unsigned 16-bit codes (value × 4095, clamped to 0 … 65535) of one channel along
    // its own axis with the other inputs at 0; empty for a channel other than 0, 1 and 2.
    QByteArray curveDataForChannel(int channel) const;
    // N³ entries resampled trilinearly, in the lattice's own order; empty for N < 2, N > 128 or
    // a lattice below 2 points. The 32-point resample is made once and kept.
    QByteArray lutDataOfSize(quint64 size) const;
    QByteArray lutDataForDisplay() const { return lutDataOfSize(7); }

    QString description() const override;
    // Another LUT of the same class with the same size and lattice.
    bool isEqual(const KGLookupTable* other) const override;

    // Header texts: the main bundle's short version (empty when missing) and the current local
    // time as "yyyy-MM-dd HH:mm:ss Z".
    static QString headerVersion();
    static QString headerDate();
    // Pins the clock of headerDate(); an invalid date restores the real clock.
    static void setHeaderDateForTesting(const QDateTime& date);

protected:
    KG3DLUT() = default;

    enum class LineKind { Comment, Value, Description };

    // The counting pass: sees every non-blank trimmed line before begin().
    virtual void countTrimmedLine(QStringView trimmed, LineKind kind);
    virtual void processLine(QStringView line);
    virtual void begin() {}
    virtual void processTrimmedCommentLine(QStringView) {}
    virtual void processTrimmedValueLine(QStringView) {}
    virtual void processTrimmedDescriptionLine(QStringView) {}
    virtual void finish() {}
    // Writes one entry's line into line (room for kEntryCapacity bytes); answers its length,
    // or -1 when the entry cannot be written (the caller logs the entry's index).
    static constexpr int kEntryCapacity = 512;
    virtual int printLutEntry(const float* values, char* line) const;
    // Red, green and blue with the given decimals, as "%.6f %.6f %.6f\n" prints them but in
    // every locale; -1 for a value that is not finite.
    static int printFloatEntry(const float* values, int decimals, char* line);
    // Codes truncated toward zero after clamping to 0 … maximum (NaN gives 0), as "%i %i %i\n".
    static int printCodeEntry(const double* scaled, int maximum, char* line);

    // Parse state, meaningful inside initWithLutString() only.
    qint64 numberOfLines() const { return mNumberOfLines; }
    qint64 entryCounter() const { return mEntryCounter; }
    void setEntryCounter(qint64 count) { mEntryCounter = count; }
    float* floatData() { return mFloatData.empty() ? nullptr : mFloatData.data(); }
    quint64 floatDataSize() const { return quint64(mFloatData.size() * sizeof(float)); }
    quint64 entryCapacity() const { return mLutSize * mLutSize * mLutSize; }
    // Sets the size and reserves the scratch lattice when the format accepts the size; logs
    // "lut format … does not support size …" and refuses the text otherwise.
    bool reserveFloatData(quint64 size);
    // Logs "lut format … does not support size …" for a size the format does not accept.
    bool acceptsSize(quint64 size) const;
    void setLutSize(quint64 size) { mLutSize = size; }
    // The text will yield nothing, whatever follows.
    void refuse() { mRefused = true; }
    bool isRefused() const { return mRefused; }
    // The scratch entry that the current value line fills, or null (logged, the text refused)
    // without a scratch lattice or when it is full; commitEntry() counts it as stored.
    float* entryForValueLine();
    void commitEntry() { ++mEntryCounter; }
    // Logs "invalid format in 3Dlut line …" and refuses the text.
    void refuseInvalidValueLine();
    // Stores the scratch lattice as the LUT when every entry was read (logging the count
    // otherwise) and releases it.
    void finishEntries();
    // The 1-based number and text of the line being handled, for the log; finish() points it
    // at the last value line.
    void pointAtLastValueLine();

    // Logs an error of this class with the file, line and text being parsed.
    void logError(const QString& message, const char* prettyFunction, const char* function) const;

    // Reads up to three numbers of a value line: floats, or integers with an optional sign.
    // Answers how many were read; *finite is false when one of them is not a finite float.
    static int scanFloats(QStringView line, float* out, bool* finite);
    static int scanIntegers(QStringView line, qint64* out);

private:
    void scanLines(QStringView text, bool counting);
    QByteArray resampled(quint64 size) const;

    QByteArray mLutData;
    quint64 mLutSize = 0;
    qint64 mNumberOfLines = 0;
    qint64 mEntryCounter = 0;
    std::vector<float> mFloatData;
    bool mRefused = false;
    QString mParsePath;
    qint64 mLineNumber = 0;
    QStringView mLineText;
    qint64 mLastValueLineNumber = 0;
    QStringView mLastValueLineText;

    mutable std::once_flag mResample32Once;
    mutable QByteArray mResample32;
};

#define KG_LOG_PARSE_ERROR(message) logError((message), __PRETTY_FUNCTION__, __func__)
