// The operating system's reason for a failed call, in the user's language (Portuguese),
// for messages that name a file: "arquivo ou pasta inexistente" rather than the C
// library's English text.
//
// Exported: SystemReason.
#pragma once

#include <QString>

// The reason an errno value ERR stands for, in lower case and without a final full stop.
// A value without a text of its own reads "erro do sistema N".
QString SystemReason(int err);
