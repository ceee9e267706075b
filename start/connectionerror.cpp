#include "start/connectionerror.h"

#include "platform/msgbox.h"
#include "platform/runtimeerror.h"

void showConnectionError()
{
    msgbox::MsgBox(QStringLiteral("Internet tidak tersambung!\r\n"
                                  "Silahkan melakukan koneksi ke Internet terlebih dahulu"),
                   msgbox::Icon::Critical, QStringLiteral("Internetr Bermasalah!"));
}

bool tellConnectionFailure(const RuntimeError& failure)
{
    if (failure.number != kConnectionErrorNumber)
        return false;
    showConnectionError();
    return true;
}
