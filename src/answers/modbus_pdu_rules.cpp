/*
 * Adapts Qt's QModbusResponse to PduRules, building a response from the PDU's first byte as
 * function code and the remaining bytes as data.
 */
#include "answers/modbus_pdu_rules.h"

#include <QModbusResponse>

namespace quorvel {
namespace {

QModbusResponse Response(std::string_view pdu) {
  // pdu must hold at least the function byte; both callers check that first.
  return QModbusResponse(static_cast<QModbusPdu::FunctionCode>(static_cast<unsigned char>(pdu[0])),
                         QByteArray(pdu.data() + 1, static_cast<qsizetype>(pdu.size() - 1)));
}

}  // namespace

int ModbusPduRules::ResponseDataSize(std::string_view pdu) const {
  if (pdu.empty()) return -1;
  return QModbusResponse::calculateDataSize(Response(pdu));
}

int ModbusPduRules::ExceptionCode(std::string_view pdu) const {
  // An exception response needs both the function byte and the code byte.
  if (pdu.size() < 2) return -1;
  const QModbusResponse response = Response(pdu);
  if (!response.isException()) return -1;
  return static_cast<int>(response.exceptionCode());
}

}  // namespace quorvel
