#pragma once

// The profile table on paper: the table window's columns, the header row
// repeated on every page, and the time column on every page when the
// columns need more than one page width (rows down first, then the next
// columns). Widget-free: a printer or a PDF writer gets the same pages.

#include <QList>

#include "profile/profileentry.h"

class QPagedPaintDevice;

// The caller sets the page layout (landscape A4 by default of the window).
// Returns the number of pages drawn.
int PrintProfileTable(const QList<TProfile> &profile, QPagedPaintDevice *device);

namespace ProfilePrintText
{
inline const QString Title = QStringLiteral("Profil obciążenia");
inline const QString Page = QStringLiteral("Strona %1 z %2");
} // namespace ProfilePrintText
