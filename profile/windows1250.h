#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1250 (Central European) text, the code page of the profile files,
// by a table of our own so it works the same on every platform.

// Characters without a byte become '?', except U+00BA, which the file header
// uses as a degree sign and is written as the degree sign 0xB0.
QByteArray ToWindows1250(QStringView text);
// The five unassigned bytes become U+FFFD.
QString FromWindows1250(QByteArrayView bytes);
