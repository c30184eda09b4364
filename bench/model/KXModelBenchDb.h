#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUuid>
#include <cstdio>
#include <sqlite3.h>

// A raw SQLite connection for the model benchmarks' baselines and fixture rows.
struct KXModelBenchDb
{
    sqlite3* db = nullptr;
    explicit KXModelBenchDb(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~KXModelBenchDb() { sqlite3_close(db); }
    KXModelBenchDb(const KXModelBenchDb&) = delete;
    KXModelBenchDb& operator=(const KXModelBenchDb&) = delete;
    void exec(const QString& sql) const
    {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), message);
            sqlite3_free(message);
        }
    }
    // The store's entity number of the entity name, -1 when it has none.
    int entity(const char* name) const
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = ?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
        const int e = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return e;
    }
    // The last column of every row, one line each.
    QString text(const QString& sql) const
    {
        sqlite3_stmt* s = nullptr;
        QString result;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, sqlite3_column_count(s) - 1))) +
                          QLatin1Char('\n');
        sqlite3_finalize(s);
        return result;
    }
    sqlite3_stmt* prepare(const QString& sql) const
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(db));
        return s;
    }
};

inline void kxModelBenchBindText(sqlite3_stmt* s, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The store's form of the current date (seconds since 2001-01-01) and of a new uid.
inline double kxModelBenchNow()
{
    return double(QDateTime::currentMSecsSinceEpoch() - 978307200000LL) / 1000.0;
}
inline QString kxModelBenchUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
