#pragma once
// A run-time failure of a control operation, with its error number. It is
// thrown by the operation and caught by the handler that armed error
// handling for it; a handler that armed none passes it on to its caller.
#include <QString>

struct RuntimeError {
    int number;
    QString description;
};
