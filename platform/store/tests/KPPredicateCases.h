/*
 * Supplies the records and expected results that table-driven predicate tests loop over.
 * kpPredicateCases() pairs a format string and its arguments with the uids of the records that
 * should match or fail, and kpPredicateValueCases() does the same for a single value with a plain
 * yes or no. The tables are function-local statics, built on the first call and handed out by
 * const reference, so callers share one copy. The uids written in the cases have to stay equal to
 * those in the records, since they are the only link between the two.
 */
#pragma once

// Predicate cases over a small fixture of records, shared by the in-memory predicate tests and
// the store's fetch tests (which insert the same records and fetch with the same predicates).
//
// Fixture shape: records of an entity "Item" with the attributes uid, name, caption, comment,
// path, stateIdentifier (strings), rating, label, folderType (integers), flag, readFlag
// (booleans), creationDate (date); the to-one "owner" (entity "Owner": name, to-one "userInfo"
// of entity "UserInfo": flag integer, comment string); the to-many "children" (entity "Child":
// name, className) and "cuePoints" (entity "CuePoint": name). A key that a record lacks is an
// absent value (NULL in the store); kpNull() marks an explicit null. To-many relationships are
// always present, possibly empty.

#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <vector>

// Rows are brace-initialised by position, so the order of the members matters. A record named in
// neither uid list is expected to evaluate to false without an error.
struct KPPredicateCase
{
    const char* format;
    QVariantList arguments;
    // Listed in fixture order, because the evaluation test collects uids in that order and
    // compares the lists exactly: {a, c} passes where {c, a} would not.
    QStringList matchingUids; // the records that the predicate selects
    // A uid belongs in at most one of the two lists, as a failed evaluation must not also count as
    // a match.
    QStringList failingUids = {}; // records whose evaluation reports a failure (no fetch result)
};

// A predicate over a plain value instead of a record.
struct KPPredicateValueCase
{
    const char* format;
    QVariantList arguments;
    QVariant value;
    // The value test also requires that no error is set, so false means an ordinary non-match and
    // not a failure.
    bool matches;
};

// Fixed to UTC so that a case gives the same answer whatever the time zone of the machine. The
// time defaults to midnight, the first instant of the day.
inline QDateTime kpCaseDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// The order of the records is part of the expected results. Adding a record means checking it
// against each row of kpPredicateCases(), since broad rows such as TRUEPREDICATE list all the
// uids.
inline const QVariantList& kpPredicateFixtureRecords()
{
    // The lambda runs once, on first use, even if several threads arrive together; after that the
    // list is only read.
    static const QVariantList records = [] {
        const auto child = [](const char* name, const char* className) {
            return QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)},
                               {QStringLiteral("className"), QString::fromUtf8(className)}};
        };
        const auto cue = [](const char* name) { return QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)}}; };
        QVariantList out;
        // Record a in the case table. Its label 0 is a present value that label == nil must not
        // select. Its caption separates the string options: 'cafe' is found with [cd] but not with
        // [c] alone, where é still differs from e, while 'Cafe' is found with [d] alone because
        // the capital agrees.
        out.append(QVariantMap{
            {QStringLiteral("uid"), QStringLiteral("a1b2-C3")},
            {QStringLiteral("name"), QStringLiteral("A001C002")},
            {QStringLiteral("caption"), QString::fromUtf8("Café scene")},
            {QStringLiteral("comment"), QStringLiteral("Good take")},
            {QStringLiteral("path"), QStringLiteral("/media/card/A001")},
            {QStringLiteral("stateIdentifier"), QStringLiteral("started")},
            {QStringLiteral("rating"), 3},
            {QStringLiteral("label"), 0},
            {QStringLiteral("folderType"), 20003},
            {QStringLiteral("flag"), true},
            {QStringLiteral("readFlag"), false},
            {QStringLiteral("creationDate"), kpCaseDate(2024, 3, 1, 9, 0, 0)},
            {QStringLiteral("owner"),
             QVariantMap{{QStringLiteral("name"), QStringLiteral("A001C002_R1")},
                         {QStringLiteral("userInfo"),
                          QVariantMap{{QStringLiteral("flag"), 1}, {QStringLiteral("comment"), QStringLiteral("hero")}}}}},
            {QStringLiteral("children"), QVariantList{child("copy one", "KXCopyTask")}},
            {QStringLiteral("cuePoints"), QVariantList{cue("Slate")}},
        });
        // Record b. Its children list is empty, so ALL children.className == 'KXCopyTask' holds
        // with nothing to contradict it, NONE holds as well, and ANY does not. Its uid starts with
        // a1b like that of record a, so the prefix 'A1B' finds both with [cd] and neither without.
        out.append(QVariantMap{
            {QStringLiteral("uid"), QStringLiteral("a1b3-d4")},
            {QStringLiteral("name"), QStringLiteral("B002")},
            {QStringLiteral("caption"), QStringLiteral("Night exterior")},
            {QStringLiteral("stateIdentifier"), QStringLiteral("finished")},
            {QStringLiteral("rating"), 6},
            {QStringLiteral("label"), 2},
            {QStringLiteral("folderType"), 20014},
            {QStringLiteral("flag"), false},
            {QStringLiteral("readFlag"), true},
            {QStringLiteral("creationDate"), kpCaseDate(2024, 3, 2, 18, 30, 0)},
            {QStringLiteral("owner"),
             QVariantMap{{QStringLiteral("name"), QString::fromUtf8("zoë")},
                         {QStringLiteral("userInfo"), QVariantMap{{QStringLiteral("flag"), 0}}}}},
            {QStringLiteral("children"), QVariantList{}},
            {QStringLiteral("cuePoints"), QVariantList{cue("Résumé"), cue("end")}},
        });
        // Record c, the sparse one. It has no readFlag, so readFlag != NO selects it while
        // readFlag == NO does not. Its explicit null label behaves the same way: label != 0
        // includes the record, and label == nil selects it alone.
        out.append(QVariantMap{
            {QStringLiteral("uid"), QStringLiteral("ff00-xx")},
            {QStringLiteral("caption"), QString()},
            {QStringLiteral("path"), QStringLiteral("/Volumes/x")},
            {QStringLiteral("stateIdentifier"), QStringLiteral("scheduled")},
            {QStringLiteral("rating"), -2},
            {QStringLiteral("label"), kpNull()},
            {QStringLiteral("folderType"), 20003},
            {QStringLiteral("children"),
             QVariantList{child("Archive", "KXArchiveTask"), child("restore", "KXRestoreTask")}},
            {QStringLiteral("cuePoints"), QVariantList{}},
        });
        // Record d. Its name contains the wildcard characters themselves, so LIKE 'a*b?c' matches
        // with each wildcard standing for its own character. The comment is a null QString under a
        // present key, and comment != nil expects this record, so the key has to stay. The owner
        // lacks a userInfo, so owner.userInfo == nil selects it beside record c, which has no
        // owner at all.
        out.append(QVariantMap{
            {QStringLiteral("uid"), QStringLiteral("0000-aa")},
            {QStringLiteral("name"), QStringLiteral("a*b?c")},
            {QStringLiteral("caption"), QString::fromUtf8("ÉCLAIR")},
            {QStringLiteral("comment"), QString()},
            {QStringLiteral("path"), QString::fromUtf8("/mnt/é")},
            {QStringLiteral("rating"), 5},
            {QStringLiteral("label"), 1},
            {QStringLiteral("folderType"), 1},
            {QStringLiteral("flag"), true},
            {QStringLiteral("readFlag"), false},
            {QStringLiteral("creationDate"), kpCaseDate(2024, 2, 29, 23, 59, 59)},
            {QStringLiteral("owner"), QVariantMap{{QStringLiteral("name"), QString::fromUtf8("Ünit")}}},
            {QStringLiteral("children"), QVariantList{child("x", "KXCopyTask")}},
            {QStringLiteral("cuePoints"), QVariantList{}},
        });
        return out;
    }();
    return records;
}

// Before adding a row, work out the result for each record and not just for those meant to match,
// because the lists are compared in full.
inline const std::vector<KPPredicateCase>& kpPredicateCases()
{
    const QString a = QStringLiteral("a1b2-C3"), b = QStringLiteral("a1b3-d4"), c = QStringLiteral("ff00-xx"),
                  d = QStringLiteral("0000-aa");
    // A day boundary: record a lies nine hours after it, record b on the next day and record d one
    // second before it, on February 29. Adding 86399 seconds gives the last second of the same
    // day, so the BETWEEN row selects only a. The CAST row spells the same two instants as seconds
    // since the start of 2001 UTC.
    const QDateTime march1 = kpCaseDate(2024, 3, 1);
    // NOT turns the false of an absent value into true; there is no third, unknown result. For NOT
    // (label < 1), record a has 0 and drops out, b and d have 2 and 1 and stay, and c has a null
    // label, so its comparison is false and it stays too. A second NOT therefore leads back to a
    // alone. In the last two rows c is missing from the failures because it has no name, and an
    // absent value gives false before the bad pattern or the type mismatch is reported.
    static const std::vector<KPPredicateCase> cases = {
        // Fetches of the library model.
        {"uid BEGINSWITH[cd] %@", {QStringLiteral("A1B")}, {a, b}},
        {"uid BEGINSWITH %@", {QStringLiteral("A1B")}, {}},
        {"( stateIdentifier == %@ ) OR ( stateIdentifier == %@ ) OR ( stateIdentifier == %@ )",
         {QStringLiteral("started"), QStringLiteral("scheduled"), QStringLiteral("unscheduled")}, {a, c}},
        {"stateIdentifier == %@ OR stateIdentifier == %@", {QStringLiteral("finished"), QStringLiteral("nope")}, {b}},
        {"( %K == %@ )", {QStringLiteral("readFlag"), false}, {a, d}},
        {"readFlag == NO", {}, {a, d}},
        {"readFlag != NO", {}, {b, c}},
        {"%K == %@", {QStringLiteral("name"), QStringLiteral("B002")}, {b}},
        {"name == %@", {QStringLiteral("b002")}, {}},
        {"name ==[c] %@", {QStringLiteral("b002")}, {b}},
        {"flag == %@", {true}, {a, d}},
        {"flag == TRUE", {}, {a, d}},
        {"flag == FALSE", {}, {b}},
        {"label != %@", {0}, {b, c, d}},
        {"label == 0", {}, {a}},
        {"label == nil", {}, {c}},
        {"comment != nil", {}, {a, d}},
        {"comment == nil", {}, {b, c}},
        {"(name != nil) OR (comment != nil)", {}, {a, b, d}},
        {"rating < 0 OR rating > 5", {}, {b, c}},
        {"rating BETWEEN {1, 5}", {}, {a, d}},
        {"rating BETWEEN %@", {QVariantList{3, 5}}, {a, d}},
        {"rating IN {3, 6}", {}, {a, b}},
        {"rating IN %@", {QVariantList{5, -2}}, {c, d}},
        {"rating == 3.0", {}, {a}},
        {"rating > %@", {2.5}, {a, b, d}},
        {"rating >= 5 && flag = YES", {}, {d}},
        {"SELF.rating == 5", {}, {d}},
        {"folderType == %d", {20003}, {a, c}},
        {"name IN {'B002', 'zzz'}", {}, {b}},
        {"name IN[c] %@", {QStringList{QStringLiteral("b002")}}, {b}},
        {"owner == nil", {}, {c}},
        {"owner.userInfo == nil", {}, {c, d}},
        // Counts of to-many relationships.
        {"children.@count == 0", {}, {b}},
        {"children.@count >= 2", {}, {c}},
        {"cuePoints.@count > 0 AND children.@count > 0", {}, {a}},
        {"children.@count == 0 AND cuePoints.@count == 0 AND rating > 100", {}, {}},
        // Relationships: ANY, ALL, NONE, SUBQUERY, to-one key paths.
        {"ANY children.name contains[cd] %@", {QStringLiteral("COPY")}, {a}},
        {"(name contains[cd] %@) OR (ANY children.name contains[cd] %@)", {QStringLiteral("e"), QStringLiteral("e")}, {a, c}},
        {"ANY children.className == %@", {QStringLiteral("KXCopyTask")}, {a, d}},
        {"ALL children.className == %@", {QStringLiteral("KXCopyTask")}, {a, b, d}},
        {"NONE children.className == %@", {QStringLiteral("KXCopyTask")}, {b, c}},
        {"SUBQUERY(cuePoints, $cuep, $cuep.name contains[cd] %@).@count > 0", {QStringLiteral("resume")}, {b}},
        {"SUBQUERY(children, $c, $c.className == 'KXCopyTask' AND $c.name BEGINSWITH 'c').@count == 1", {}, {a}},
        {"owner.name contains[cd] %@", {QStringLiteral("zoe")}, {b}},
        {"owner.userInfo.flag == 1", {}, {a}},
        {"owner.userInfo.flag == NO", {}, {b}},
        {"owner.userInfo.comment contains[cd] %@", {QStringLiteral("HER")}, {a}},
        // String operators, options and wildcards.
        {"caption contains[cd] %@", {QStringLiteral("cafe")}, {a}},
        {"caption contains[c] %@", {QStringLiteral("cafe")}, {}},
        {"caption contains[d] %@", {QStringLiteral("Cafe")}, {a}},
        {"caption ==[cd] %@", {QStringLiteral("eclair")}, {d}},
        {"caption BEGINSWITH[cd] %@", {QString::fromUtf8("éc")}, {d}},
        {"caption ENDSWITH %@", {QStringLiteral("exterior")}, {b}},
        {"caption == ''", {}, {c}},
        {"comment LIKE ''", {}, {d}},
        {"name LIKE %@", {QStringLiteral("A00?C*")}, {a}},
        {"name LIKE[c] %@", {QStringLiteral("b00*")}, {b}},
        {"name LIKE %@", {QStringLiteral("a*b?c")}, {d}},
        {"name like[cd] %@ OR name like[cd] %@", {QStringLiteral("zzz"), QStringLiteral("*2")}, {a, b}},
        {"name MATCHES %@", {QStringLiteral("[A-Z][0-9]+")}, {b}},
        {"name MATCHES[c] %@", {QStringLiteral("a.*")}, {a, d}},
        {"path CONTAINS[c] %@ OR path == nil", {QStringLiteral("MEDIA")}, {a, b}},
        {"path BEGINSWITH[cd] %@", {QStringLiteral("/MNT/E")}, {d}},
        // Dates.
        {"creationDate >= %@", {march1}, {a, b}},
        {"creationDate < %@", {march1}, {d}},
        {"creationDate BETWEEN %@", {QVariantList{march1, march1.addSecs(86399)}}, {a}},
        {"creationDate BETWEEN {CAST(730944000, \"NSDate\"), CAST(731030399, \"NSDate\")}", {}, {a}},
        {"creationDate MATCHES %@", {QStringLiteral("com.korvane.simpleDatePicker.value.today")}, {}},
        {"creationDate ENDSWITH \"com.korvane.simpleDatePicker.value.yesterday\"", {}, {}},
        // Compounds, constants and keywords in any case.
        {"NOT (rating > 2)", {}, {c}},
        {"!(rating > 2) || flag == YES", {}, {a, c, d}},
        {"name BeginsWith 'A' and not (rating == 6)", {}, {a}},
        {"TRUEPREDICATE", {}, {a, b, c, d}},
        {"FALSEPREDICATE", {}, {}},
        {"name != nil AND TRUEPREDICATE", {}, {a, b, d}},
        {"name == nil OR FALSEPREDICATE", {}, {c}},
        // Negations over absent values (an absent value never satisfies a comparison).
        {"NOT (label < 1)", {}, {b, c, d}},
        {"NOT (comment CONTAINS 'o')", {}, {b, c, d}},
        {"NOT (name BEGINSWITH 'A')", {}, {b, c, d}},
        {"NOT (path ENDSWITH 'x')", {}, {a, b, d}},
        {"NOT (creationDate > %@)", {march1}, {c, d}},
        {"NOT (owner.userInfo.flag > 0)", {}, {b, c, d}},
        {"NOT (label BETWEEN {1, 2})", {}, {a, c}},
        {"NOT (name IN {'B002'})", {}, {a, c, d}},
        {"NOT (NOT (label < 1))", {}, {a}},
        {"NOT (label < 1 OR rating > 5)", {}, {c, d}},
        {"NOT (label < 1 AND rating > 0)", {}, {b, c, d}},
        // Empty operands.
        {"name ENDSWITH ''", {}, {a, b, d}},
        {"name CONTAINS ''", {}, {a, b, d}},
        {"name BEGINSWITH ''", {}, {a, b, d}},
        // Evaluation failures: a regular expression that does not compile, a type mismatch.
        {"name MATCHES %@", {QStringLiteral("(")}, {}, {a, b, d}},
        {"name < 5", {}, {}, {a, b, d}},
    };
    return cases;
}

// Each row evaluates with SELF as the given value. Numbers and strings are not converted into each
// other, so the number 1 does not equal '1', while true does equal 1. CONTAINS on the number 5 is
// an ordinary false, unlike name < 5 in the record table, which is a failure.
inline const std::vector<KPPredicateValueCase>& kpPredicateValueCases()
{
    // The row with a lone ? uses a character stored as two UTF-16 units, so the wildcard has to
    // take a whole code point. MATCHES must cover the whole string, hence 'ab' does not match
    // "xaby". 18446744073709551615 is the largest unsigned 64-bit value and has the same bits as a
    // signed -1, so a comparison that dropped the sign would call them equal; -1 must come out
    // smaller.
    static const std::vector<KPPredicateValueCase> cases = {
        {"SELF like[c] %@", {QStringLiteral("*.MOV")}, QStringLiteral("clip.mov"), true},
        {"SELF like[c] %@", {QStringLiteral("*.MOV")}, QStringLiteral("clip.mxf"), false},
        {"SELF like %@", {QStringLiteral("._*")}, QStringLiteral("._clip.mov"), true},
        {"SELF like %@", {QStringLiteral("?")}, QString::fromUtf8("\U0001F3AC"), true},
        {"SELF like %@", {QStringLiteral("a*b*c")}, QStringLiteral("aXbYbZc"), true},
        {"SELF like %@", {QStringLiteral("a*b*c")}, QStringLiteral("aXbYbZ"), false},
        {"SELF contains[c] %@", {QStringLiteral("error")}, QStringLiteral("An ERROR occurred"), true},
        {"SELF BEGINSWITH '.'", {}, QStringLiteral(".DS_Store"), true},
        {"SELF ENDSWITH[c] %@", {QStringLiteral("_001.R3D")}, QStringLiteral("A001_001.r3d"), true},
        {"SELF == nil", {}, QVariant(), true},
        {"SELF == nil", {}, kpNull(), true},
        {"SELF != nil", {}, QVariant(), false},
        {"SELF IN %@", {QStringList{QStringLiteral("a"), QStringLiteral("b")}}, QStringLiteral("b"), true},
        {"SELF CONTAINS %@", {QStringLiteral("b")}, QStringList{QStringLiteral("a"), QStringLiteral("b")}, true},
        {"SELF CONTAINS 'x'", {}, 5, false},
        {"SELF BEGINSWITH 'x'", {}, QVariant(), false},
        {"SELF MATCHES 'ab'", {}, QStringLiteral("xaby"), false},
        {"SELF MATCHES 'a|b'", {}, QStringLiteral("b"), true},
        {"SELF MATCHES[cd] 'resume'", {}, QString::fromUtf8("RÉSUMÉ"), true},
        {"SELF ==[cd] 'strasse'", {}, QString::fromUtf8("STRASSE"), true},
        {"SELF == 1", {}, true, true},
        {"SELF == '1'", {}, 1, false},
        {"SELF > 18446744073709551615", {}, qlonglong(-1), false},
        {"SELF < 18446744073709551615", {}, qlonglong(-1), true},
        {"lowercase(SELF) == 'abc'", {}, QStringLiteral("AbC"), true},
        {"SELF.@count == 2", {}, QVariantList{1, 2}, true},
        {"SELF.@sum > 2", {}, QVariantList{1, 2}, true},
    };
    return cases;
}
