#pragma once

#include "grading/model/KG3DLUT.h"
#include "logging/KUAbstractLogAppender.h"
#include "logging/KULogger.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <mutex>

// Keeps the grading library's log items with their metadata while it lives.
class KGTestLog : public KUAbstractLogAppender
{
    KP_OBJECT(KGTestLog)
public:
    KGTestLog() : KUAbstractLogAppender(3) {}
    void addLogItem(const KULogItemRef& item) override
    {
        std::lock_guard lock(mMutex);
        mItems.append(item);
    }
    QList<KULogItemRef> items() const
    {
        std::lock_guard lock(mMutex);
        return mItems;
    }
    // The first item whose message contains text, or null.
    KULogItemRef itemContaining(const QString& text) const
    {
        for (const auto& item : items())
            if (item->message().contains(text))
                return item;
        return nullptr;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& item : items())
            out << item->message();
        return out;
    }

private:
    mutable std::mutex mMutex;
    QList<KULogItemRef> mItems;
};

// Subscribes a fresh log for the life of a test.
struct KGScopedTestLog
{
    std::shared_ptr<KGTestLog> log = std::make_shared<KGTestLog>();
    KGScopedTestLog() { KULogger::sharedLogger().subscribe(log); }
    ~KGScopedTestLog() { KULogger::sharedLogger().unsubscribe(log); }
    KGTestLog* operator->() const { return log.get(); }
};

// A lattice in the lattice's own order (blue fastest) from a function of the three inputs.
inline QByteArray kgLattice(int n, const std::function<void(float, float, float, float*)>& f)
{
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                float* p = e + 4 * ((r * n + g) * n + b);
                f(float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1), p);
                p[3] = 1.0f;
            }
    return data;
}

inline QByteArray kgIdentityLattice(int n)
{
    return kgLattice(n, [](float r, float g, float b, float* out) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
    });
}

// Each output a different function of all three inputs, inside 0 … 1, so a swapped axis shows.
inline void kgSkewedColour(float r, float g, float b, float* out)
{
    out[0] = 0.6f * r + 0.3f * g * g + 0.1f * b;
    out[1] = 0.2f + 0.5f * g * (1.0f - 0.4f * r) + 0.3f * b * b;
    out[2] = 0.8f * b * b + 0.15f * r + 0.05f * g;
}

inline const float* kgEntries(const QByteArray& data)
{
    return reinterpret_cast<const float*>(data.constData());
}

// printf in the C locale, whatever the process's locale.
QString kgPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

QString kgWriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// Runs a program with the arguments (and the input on its standard input); false, with the
// reason in failure, when it is not installed or fails. Its standard output goes into output.
bool kgRunProgram(const QString& program, const QStringList& arguments, QString* failure, const QByteArray& input = {},
                  QByteArray* output = nullptr);
