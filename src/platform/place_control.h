#pragma once

// Every control of the program's windows stands where its design puts it,
// named by its layout name, which tests and outside tools find it by.

#include <QString>

namespace quorvel {

// Names `widget` `name` (its objectName), puts it at (left, top) in its
// parent with the given size, and returns it.
template <typename Widget>
Widget* PlaceControl(Widget* widget, const char16_t* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromUtf16(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

}  // namespace quorvel
