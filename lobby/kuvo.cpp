#include "lobby/kuvo.h"

Kuvo::Kuvo() : Form(6165, 6045, QStringLiteral("Online Host:")) {}

void Kuvo::Form_Load() {}
void Kuvo::publish(const QString&) {}
void Kuvo::removal(const QString&) {}
