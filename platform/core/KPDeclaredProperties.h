#pragma once

#include <QString>
#include <QStringList>

// Which class declared which stored keys: the default answer of KPObject::declaredPropertyKeys().
void kpRecordDeclaredProperty(const QString& className, const QString& key);
QStringList kpDeclaredProperties(const QString& className);
