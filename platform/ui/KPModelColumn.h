#pragma once

#include <QList>
#include <QString>

// A column of an item model: its header title and the key path of the value it shows.
struct KPModelColumn
{
    QString title;
    QString keyPath;
};
using KPModelColumns = QList<KPModelColumn>;
