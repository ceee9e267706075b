/*
 * Builds the advertising window, with a web view over most of it and a contact line below. On
 * load, the web view is pointed at the advertising page address from the settings.
 */
#include "start/form1.h"

#include "common/settings.h"
#include "platform/ui/browser.h"
#include "platform/ui/controls.h"
#include "platform/ui/twips.h"

Form1::Form1() : Form(7470, 5595, QStringLiteral("Mirelak Advertising"))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    Label1 = named(new Label(this, twipsRect(120, 5280, 4335, 255),
                             QStringLiteral("Kontak iklan: iklan@torvel.example, info@torvel.example")),
                   "Label1");
    WB = named(new WebBrowser(this, twipsRect(0, 0, 7455, 5175)), "WB");
}

void Form1::Form_Load()
{
    // The address is read from the settings on every load, not fixed in the code.
    WB->navigate(settings::value(settings::Key::AdvertPageUrl));
}
