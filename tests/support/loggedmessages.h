#pragma once
// Every message logged from the moment recording starts, as its text, for
// tests that check what the program logs. Warnings and worse still reach
// the output; debug and info messages are only recorded.
#include <QStringList>

void recordLoggedMessages();
QStringList& loggedMessages();
