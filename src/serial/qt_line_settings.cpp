/*
 * Maps the program's parity and stop bits onto QSerialPort's enums with switches instead of casts,
 * because the two numberings differ.
 */
#include "serial/qt_line_settings.h"

namespace quorvel {

QSerialPort::Parity QtParity(Parity parity) {
  switch (parity) {
    case Parity::kOdd: return QSerialPort::OddParity;
    case Parity::kEven: return QSerialPort::EvenParity;
    case Parity::kMark: return QSerialPort::MarkParity;
    case Parity::kSpace: return QSerialPort::SpaceParity;
    // kNone falls through to NoParity after the switch, as does any value the switch does not
    // list.
    case Parity::kNone: break;
  }
  return QSerialPort::NoParity;
}

QSerialPort::StopBits QtStopBits(StopBits stop_bits) {
  switch (stop_bits) {
    case StopBits::kOneAndHalf: return QSerialPort::OneAndHalfStop;
    case StopBits::kTwo: return QSerialPort::TwoStop;
    case StopBits::kOne: break;
  }
  return QSerialPort::OneStop;
}

}  // namespace quorvel
