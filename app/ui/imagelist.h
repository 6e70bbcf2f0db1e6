#pragma once

#include <QIcon>
#include <QPixmap>

// Pictures of the command buttons: each enabled picture is followed by its
// disabled one (0/1 clock read, 2/3 clock set, ..., 20/21 online idle,
// 22/23 online running, 28/29 profile read).
namespace ImageList
{

inline constexpr int kCount = 30;

QPixmap picture(int index);

// Icon with the two pictures as its normal and disabled modes.
QIcon icon(int enabledIndex, int disabledIndex);

} // namespace ImageList
