#pragma once
// The lobby window: lists the waiting hosts' entries on the lobby's FTP
// account, publishes and removes entries, and runs the presence probe.
#include "platform/form.h"

class Kuvo : public Form {
    Q_OBJECT
public:
    Kuvo();

    void Form_Load() override;

    // ---- what the host window does through the lobby ----
    // The address becomes the text of ID; its entry file is saved and put on
    // the account. Nothing waits for the upload.
    void publish(const QString& address);
    // The address becomes the text of ID; the deletion of its entry starts.
    // Nothing waits for it.
    void removal(const QString& address);
};
