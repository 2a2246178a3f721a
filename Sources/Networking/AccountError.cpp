#include "Networking/AccountError.h"

#include "Models/DisplayText.h"

QString AccountError::errorDescription() const
{
    struct Entry {
        const char *code;
        const char *text;
    };
    static constexpr Entry texts[] = {
        {"rate", "Too many attempts. Wait a bit and try again."},
        {"invalid", "That code is wrong or has expired."},
        {"bad_email", "That doesn't look like a valid email address."},
        {"bad_input", "Enter the 6-character code exactly as emailed."},
        {"mail_failed", "We couldn't send the email. Try again in a moment."},
        {"mail_interrupted", "Email delivery was interrupted. Try again in a moment."},
    };
    for (const Entry &entry : texts) {
        if (m_code == QLatin1String(entry.code))
            return QString::fromUtf8(entry.text);
    }
    // The code is the service's own text: a huge or garbled one must not fill the screen.
    return QStringLiteral("Something went wrong (%1).").arg(DisplayText::elided(DisplayText::withoutControls(m_code)));
}
