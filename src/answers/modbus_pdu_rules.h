#pragma once

// The Modbus rules for response PDUs as Qt SerialBus knows them
// (QModbusResponse): the data size of each function's response and the
// exception code of an exception response.

#include "answers/answer_check.h"

namespace quorvel {

class ModbusPduRules final : public PduRules {
 public:
  int ResponseDataSize(std::string_view pdu) const override;
  int ExceptionCode(std::string_view pdu) const override;
};

}  // namespace quorvel
