#pragma once

// The line settings in QSerialPort's values, for the local port
// (SerialPort). QSerialPort's numbers are not the program's: its odd parity
// is 3 and its even 2, its one and a half stop bits 3 and its two 2.
// Parity::kOdd -> QSerialPort::OddParity

#include <QSerialPort>

#include "serial/line_settings.h"

namespace quorvel {

QSerialPort::Parity QtParity(Parity parity);
QSerialPort::StopBits QtStopBits(StopBits stop_bits);

}  // namespace quorvel
