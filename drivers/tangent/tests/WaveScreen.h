#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// Three displays of five 32-character lines, folded from output reports as the panel applies
// them (a test oracle written from the report table, not from the codec).
struct WaveScreen
{
    std::array<std::array<QByteArray, 5>, 3> lines;
    bool wellFormed = true;

    WaveScreen()
    {
        for (auto& display : lines)
            display.fill(QByteArray(32, '?'));
    }
    void apply(const QByteArray& r)
    {
        if (r.size() < 5 || r[0] != 0 || quint8(r[1]) > 2 || quint8(r[2]) > 4) {
            wellFormed = false;
            return;
        }
        const int column = quint8(r[3]);
        const int count = quint8(r[4]);
        const bool overwrite = r.size() == 40;
        if ((overwrite && (column != 0 || count != 32 || r.mid(37) != QByteArray(3, '\0'))) ||
            (!overwrite && (r.size() != 5 + count || column + count > 32))) {
            wellFormed = false;
            return;
        }
        lines[quint8(r[1])][quint8(r[2])].replace(column, count, r.mid(5, count));
    }
    QString line(int display, int line) const { return QString::fromLatin1(lines[display - 1][line - 1]); }
};
