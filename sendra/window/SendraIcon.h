#pragma once
// sendra's window icon (icon 128), drawn rather than loaded so that it scales cleanly: a
// terminal standing in its cradle with a transfer arrow.

#include <QIcon>

namespace sendra {

QIcon SendraIcon();

}  // namespace sendra
