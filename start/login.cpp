#include "start/login.h"

#include "platform/richtextbox.h"

login::login() : Form(7440, 5130, QStringLiteral("Mirelak Online"))
{
    MIP = new RichTextBox(this, QStringLiteral("RichTextBox1"));
    MIP->hide();
    HIP = new RichTextBox(this, QStringLiteral("127.0.0.1"));
    HIP->hide();
}
