#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>

// The per-user defaults of one program: registered defaults in memory over a persistent domain
// stored as one XML property list, $XDG_CONFIG_HOME/Korvane/<bundle identifier>.plist.
// Readers in this process see a change at once. On the main thread of a running application a
// change only marks its key pending, and one write at the end of the event-loop turn carries
// every change of the turn; off the main thread, or without an application object, a change is
// written at once. Pending changes are also written by synchronize(), by updateObject(), by
// writeAllPendingChanges() (before child processes start), in the destructor and at the
// application's exit. A write re-reads the file and merges under a file
// lock before an atomic, synced replace, so that several processes of one program keep each
// other's keys. A damaged file is kept aside as "<file>.damaged-<time>" before the next write
// starts a new one. A change posts KPUserDefaultsDidChangeNotification (object: the defaults) on
// the changing thread.
class KPUserDefaults
{
public:
    static KPUserDefaults& standardUserDefaults();
    // Defaults stored in the file at filePath (tests, other programs' domains).
    explicit KPUserDefaults(const QString& filePath);
    KPUserDefaults(const KPUserDefaults&) = delete;
    KPUserDefaults& operator=(const KPUserDefaults&) = delete;
    ~KPUserDefaults();

    QString filePath() const { return mPath; }

    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const;

    // The persistent value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QDateTime dateForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    // An invalid or null value removes the key. Values that a property list cannot hold are
    // refused (false). A change written at once returns whether the write succeeded; a pending
    // one returns true (a later write that fails keeps it pending).
    bool setObject(const QVariant& value, const QString& key);
    bool setInteger(qint64 value, const QString& key) { return setObject(QVariant(qlonglong(value)), key); }
    bool setBool(bool value, const QString& key) { return setObject(QVariant(value), key); }
    bool setDouble(double value, const QString& key) { return setObject(QVariant(value), key); }
    bool setString(const QString& value, const QString& key) { return setObject(QVariant(value), key); }
    bool removeObjectForKey(const QString& key) { return setObject(QVariant(), key); }

    // Reads, changes and writes one key under the file lock: the update sees the value that
    // other processes wrote last. Returning an invalid QVariant removes the key.
    bool updateObject(const QString& key, const std::function<QVariant(const QVariant& current)>& update);

    // Writes the pending changes, then re-reads the file; false when a write fails or the file
    // exists but cannot be read as a dictionary.
    bool synchronize();
    // Writes the pending changes of every defaults object of the process now: before a child
    // process that may read them starts.
    static void writeAllPendingChanges();
    QVariantMap persistentDomain() const;
    // Registered defaults overlaid with the persistent domain.
    QVariantMap dictionaryRepresentation() const;

private:
    enum class FileState { Missing, Read, Damaged, Unreadable };
    FileState readFile(QVariantMap& contents) const;
    bool writeFile(const QVariantMap& contents);
    // Merges the pending changes (and the update of key, when given) into the file and writes it.
    bool writePending(const QString& key = QString(), const std::function<QVariant(const QVariant& current)>& update = {});
    void schedulePendingWrite();
    friend void kpWritePendingDefaults();

    QString mPath;  // set in the constructor, then only read
    // Lock order: mWriteMutex, then mMutex. mWriteMutex makes one read-change-write of the file at
    // a time (the file lock orders other processes); it guards no member.
    mutable std::mutex mMutex;
    std::mutex mWriteMutex;
    QVariantMap mRegistered;  // guarded by mMutex
    QVariantMap mPersistent;  // guarded by mMutex
    // Changed keys not yet written, an invalid value for a removal.
    QVariantMap mPending;      // guarded by mMutex
    bool mWriteQueued = false; // guarded by mMutex
};
