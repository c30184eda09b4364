/*
 * Captures what a save added to a library and replays it through plain SQLite. folderBenchRowMarks
 * runs before the save and notes the highest rowid per table; folderBenchRowsAfter runs after it
 * and reads the rows above those marks, plus the primary-key counters. folderBenchPreparedInserts
 * then writes that data into a library which doesn't hold the rows yet and gives back the time
 * taken. Each step opens and closes its own connection, so the marks and rows passed by the caller
 * are all that links them.
 */
#pragma once

// The rows one save wrote into a library, read back with raw SQLite, and the hand-written way of
// writing them: one prepared INSERT per table in one transaction. The baselines of the model and
// registration benchmarks that compare a save against the rows it wrote.
#include "bench/KorvaneBenchGoal.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <sqlite3.h>
#include <utility>
#include <vector>

// A stored value of one column.
struct FolderBenchCell
{
    // SQLite's type code decides which of the other members counts. The default makes an unfilled
    // cell a NULL.
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    // Holds text as well as blobs; type keeps them apart for the bind.
    QByteArray bytes;
};

struct FolderBenchTable
{
    QString name;
    QStringList columns;
    // Cells are matched to columns by position, so both must keep the same order.
    std::vector<std::vector<FolderBenchCell>> rows;
};

// What one save wrote: the rows added to each table and the new primary-key counters.
struct FolderBenchRows
{
    std::vector<FolderBenchTable> tables;
    // Absolute values, including those of entities the save left alone.
    std::vector<std::pair<sqlite3_int64, sqlite3_int64>> counters; // Z_ENT, Z_MAX
    qsizetype count() const
    {
        qsizetype n = 0;
        for (const FolderBenchTable& table : tables)
            n += qsizetype(table.rows.size());
        return n;
    }
    // The rows of objects (the entity tables; join tables are named "Z_<entity><NAME>").
    qsizetype objectCount() const
    {
        // With 3 new rows in ZCLIP and 5 in Z_2TAGS, count() gives 8 and this gives 3.
        qsizetype n = 0;
        for (const FolderBenchTable& table : tables)
            if (!table.name.startsWith(QLatin1String("Z_")))
                n += qsizetype(table.rows.size());
        return n;
    }
};

// The caller owns the connection and must close it. SQLite keeps synchronous per connection, so it
// is set on each open.
inline sqlite3* folderBenchOpen(const QString& path)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails instead of leaving a new empty database.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The store's own settings.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return db;
}

// The largest row id of every table that holds rows of objects or relationships.
inline QHash<QString, sqlite3_int64> folderBenchRowMarks(const QString& path)
{
    QHash<QString, sqlite3_int64> marks;
    sqlite3* db = folderBenchOpen(path);
    sqlite3_stmt* tables = nullptr;
    // Z_PRIMARYKEY is left out because its counters change in place, which a rowid mark can't
    // show; they are read separately.
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                       "AND name NOT IN ('Z_PRIMARYKEY', 'Z_METADATA', 'Z_MODELCACHE') ORDER BY name",
                       -1, &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
        sqlite3_stmt* mark = nullptr;
        // A table name can't be a bound parameter, so it goes into the text. An empty table yields
        // 0 rather than NULL.
        sqlite3_prepare_v2(db, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(name).toUtf8().constData(), -1,
                           &mark, nullptr);
        marks.insert(name, sqlite3_step(mark) == SQLITE_ROW ? sqlite3_column_int64(mark, 0) : 0);
        sqlite3_finalize(mark);
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);
    return marks;
}

// Sees only inserted rows of tables present in marks; updates to older rows and tables created
// since go unnoticed.
inline FolderBenchRows folderBenchRowsAfter(const QString& path, const QHash<QString, sqlite3_int64>& marks)
{
    FolderBenchRows out;
    sqlite3* db = folderBenchOpen(path);
    QStringList names = marks.keys();
    // QHash has no stable order; sorting keeps the table order the same from run to run.
    names.sort();
    for (const QString& name : names) {
        sqlite3_stmt* select = nullptr;
        // A mark of 40 returns rows 41, 42 and so on, in ascending order, which is also the order
        // of the later inserts.
        sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM %1 WHERE rowid > ? ORDER BY rowid").arg(name).toUtf8().constData(),
                           -1, &select, nullptr);
        sqlite3_bind_int64(select, 1, marks.value(name));
        FolderBenchTable table{name, {}, {}};
        for (int c = 0; c < sqlite3_column_count(select); ++c)
            table.columns.append(QString::fromUtf8(sqlite3_column_name(select, c)));
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::vector<FolderBenchCell> row(size_t(table.columns.size()));
            for (int c = 0; c < int(row.size()); ++c) {
                FolderBenchCell& cell = row[size_t(c)];
                // The type is read before the value, since a column accessor may convert the value
                // and leave the type undefined. Bytes are copied because SQLite's pointer lasts
                // only until the next step.
                cell.type = sqlite3_column_type(select, c);
                if (cell.type == SQLITE_INTEGER)
                    cell.integer = sqlite3_column_int64(select, c);
                else if (cell.type == SQLITE_FLOAT)
                    cell.real = sqlite3_column_double(select, c);
                else if (cell.type != SQLITE_NULL)
                    cell.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(select, c)),
                                            sqlite3_column_bytes(select, c));
            }
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(select);
        // Tables that gained nothing are dropped, so the replay prepares no statement for them.
        if (!table.rows.empty())
            out.tables.push_back(std::move(table));
    }
    sqlite3_stmt* counters = nullptr;
    sqlite3_prepare_v2(db, "SELECT Z_ENT, Z_MAX FROM Z_PRIMARYKEY", -1, &counters, nullptr);
    while (sqlite3_step(counters) == SQLITE_ROW)
        out.counters.emplace_back(sqlite3_column_int64(counters, 0), sqlite3_column_int64(counters, 1));
    sqlite3_finalize(counters);
    sqlite3_close(db);
    return out;
}

// The hand-written way: one prepared INSERT per table, every row bound and stepped, the counters
// set, in one transaction of the library as it was before the clips. cacheKiB > 0: the
// connection's page cache for the transaction (0: SQLite's default).
inline double folderBenchPreparedInserts(const QString& path, const FolderBenchRows& rows, qint64 cacheKiB = 0)
{
    sqlite3* db = folderBenchOpen(path);
    // A negative cache_size is in KiB: 8192 becomes -8192, a cache of 8 MiB. Set before the timing
    // starts.
    if (cacheKiB > 0)
        sqlite3_exec(db, QStringLiteral("PRAGMA cache_size=-%1").arg(cacheKiB).toUtf8().constData(), nullptr, nullptr, nullptr);
    // One run only, because the body commits and a second would insert the same rows again.
    const double seconds = korvaneBenchFastest(1, [&] {
        // Takes the write lock at once. A single transaction also means one commit for all rows
        // instead of one each.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const FolderBenchTable& table : rows.tables) {
            // One placeholder per column: columns A and B give "(A,B) VALUES (?,?)".
            QStringList marks;
            for (qsizetype c = 0; c < table.columns.size(); ++c)
                marks.append(QStringLiteral("?"));
            sqlite3_stmt* insert = nullptr;
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table.name, table.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &insert, nullptr) != SQLITE_OK)
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(db));
            for (const std::vector<FolderBenchCell>& row : table.rows) {
                for (int c = 0; c < int(row.size()); ++c) {
                    // Bind indexes start at 1, columns at 0. SQLITE_STATIC avoids a copy and holds
                    // because rows outlives the statement. NULLs are bound too, since a reset
                    // keeps the previous row's bindings.
                    const FolderBenchCell& cell = row[size_t(c)];
                    if (cell.type == SQLITE_INTEGER)
                        sqlite3_bind_int64(insert, c + 1, cell.integer);
                    else if (cell.type == SQLITE_FLOAT)
                        sqlite3_bind_double(insert, c + 1, cell.real);
                    else if (cell.type == SQLITE_TEXT)
                        sqlite3_bind_text(insert, c + 1, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_STATIC);
                    else if (cell.type == SQLITE_BLOB)
                        sqlite3_bind_blob(insert, c + 1, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_STATIC);
                    else
                        sqlite3_bind_null(insert, c + 1);
                }
                if (sqlite3_step(insert) != SQLITE_DONE)
                    std::fprintf(stderr, "%s: %s\n", qPrintable(table.name), sqlite3_errmsg(db));
                // A stepped statement must be reset before it takes new bindings.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        sqlite3_stmt* counter = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_ENT = ?", -1, &counter, nullptr);
        for (const auto& [entity, max] : rows.counters) {
            sqlite3_bind_int64(counter, 1, max);
            sqlite3_bind_int64(counter, 2, entity);
            sqlite3_step(counter);
            sqlite3_reset(counter);
        }
        sqlite3_finalize(counter);
        // Inside the timed body, so the cost of getting the transaction to disk counts.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return seconds;
}
