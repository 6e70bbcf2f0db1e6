#pragma once

#include <QRegularExpression>
#include <QString>

// A complete dotted IPv4 address: four numbers 0..255.
bool IsIPv4Address(const QString &text);
// What may stand in the field while an address is typed: up to four numbers
// 0..255 with the dots between them.
const QRegularExpression &IPv4Typing();
