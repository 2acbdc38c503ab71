// The database error and the field types shared by the access layer and its engines.
// Exported: EDatabaseError, TFieldType, db::kMaxAmountCents, db::kAmountOverflowText.
#pragma once

#include <cstdint>

#include "platform/core/Exception.h"

// A database error; the message carries the engine's Oracle-style text unchanged.
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

enum class TFieldType { ftUnknown, ftString, ftFloat, ftInteger, ftDateTime, ftBlob };

namespace db {

// The largest amount, in absolute value, that the layer carries: 10.000.000.000.000,00 in
// cents. Within it a double holds every cent exactly, so an amount read as a number is exact
// to the cent; a sum or a value beyond it is refused with kAmountOverflowText on every engine,
// never rounded.
inline constexpr std::int64_t kMaxAmountCents = 1'000'000'000'000'000;
inline constexpr const char* kAmountOverflowText =
    "ORA-01426: estouro numérico: soma maior que 10.000.000.000.000,00 em valor absoluto";

}  // namespace db
