#pragma once

// A widget that lays out its content on a resize (the log view's text and
// scroll bar) is made to do so at once, whatever changed inside it.

#include <QWidget>
#include <utility>

namespace quorvel {

// `widget` one pixel wider while `meanwhile` runs, then its width again.
template <typename Meanwhile>
void RelayoutAround(QWidget& widget, Meanwhile&& meanwhile) {
  widget.resize(widget.width() + 1, widget.height());
  std::forward<Meanwhile>(meanwhile)();
  widget.resize(widget.width() - 1, widget.height());
}

}  // namespace quorvel
