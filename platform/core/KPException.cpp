/*
 * Joins name and reason into the UTF-8 text for what() once, when the exception is built.
 */
#include "platform/core/KPException.h"

KPException::KPException(QString name, QString reason)
    : mName(std::move(name)), mReason(std::move(reason)),
      mWhat((mName + QStringLiteral(": ") + mReason).toStdString())
{
}

void KPException::raise(const QString& name, const QString& reason)
{
    throw KPException(name, reason);
}
