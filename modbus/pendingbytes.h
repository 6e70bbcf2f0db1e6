#pragma once

#include <QtGlobal>

// Whether the system holds received bytes for the descriptor that nobody
// has read yet. Where it cannot tell, true: the caller then looks itself.
bool SystemHoldsBytes(qintptr descriptor);
