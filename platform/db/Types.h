// The database error and the field types shared by the access layer and its engines.
// Exported: EDatabaseError, TFieldType.
#pragma once

#include "platform/core/Exception.h"

// A database error; the message carries the engine's Oracle-style text unchanged.
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

enum class TFieldType { ftUnknown, ftString, ftFloat, ftInteger, ftDateTime, ftBlob };
