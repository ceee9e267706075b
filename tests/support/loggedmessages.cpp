/*
 * Installs a message handler once; it appends every message's text to a static list and passes all
 * but debug and info messages on to the handler it replaced.
 */
#include "support/loggedmessages.h"

#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    loggedMessages() << text;
    if (type != QtDebugMsg && type != QtInfoMsg)
        previousHandler(type, context, text);
}

} // namespace

void recordLoggedMessages()
{
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(recordMessage);
}

QStringList& loggedMessages()
{
    static QStringList messages;
    return messages;
}
