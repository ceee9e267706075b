#pragma once
// The advertising window: a web view with the advertising page and a contact
// line. Nothing in the program opens it.
#include "platform/ui/form.h"

class Label;
class WebBrowser;

class Form1 : public Form {
    Q_OBJECT
public:
    Form1();

    void Form_Load() override;

    WebBrowser* WB;   // the advertising page
    Label* Label1;    // contact line
};
