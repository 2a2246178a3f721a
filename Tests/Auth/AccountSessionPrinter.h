#pragma once

#include <ostream>

#include "Models/AccountSession.h"

// Readable failure messages: the session's stored JSON form.
inline void PrintTo(const AccountSession &session, std::ostream *out)
{
    *out << session.encode().toStdString();
}
