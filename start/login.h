#pragma once
// The login window. For now it only holds the addresses that the match
// windows read: the local address (MIP) and the host address (HIP).
#include "platform/form.h"

class RichTextBox;

class login : public Form {
    Q_OBJECT
public:
    login();

    RichTextBox* MIP;   // local address
    RichTextBox* HIP;   // host address the join window connects to
};
