#include "start/connectionerror.h"

#include "platform/msgbox.h"

void showConnectionError()
{
    msgbox::MsgBox(QStringLiteral("Internet tidak tersambung!\r\n"
                                  "Silahkan melakukan koneksi ke Internet terlebih dahulu"),
                   msgbox::Icon::Critical, QStringLiteral("Internetr Bermasalah!"));
}
