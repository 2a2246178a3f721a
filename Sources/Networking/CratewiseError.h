#pragma once

#include <QString>

// A failed call of the web service. The only place that turns transport and
// HTTP failures into the texts the views show.
class CratewiseError {
public:
    enum class Kind { Server, Decoding, Network, InvalidURL, NotFound, SessionEnded };

    static CratewiseError server(int status);
    // `detail` is for diagnostics only; the user never sees it.
    static CratewiseError decoding(QString detail);
    // `description` is the transport's own localised text, shown unchanged.
    static CratewiseError network(QString description);
    static CratewiseError invalidURL();
    static CratewiseError notFound();
    // The service no longer knows the DJ's session (HTTP 401): only a new sign-in helps.
    static CratewiseError sessionEnded();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString &detail() const { return m_detail; }

    QString errorDescription() const;

    bool operator==(const CratewiseError &) const = default;

private:
    CratewiseError(Kind kind, int status, QString detail)
        : m_kind(kind)
        , m_status(status)
        , m_detail(std::move(detail))
    {}

    Kind m_kind;
    int m_status = 0;
    QString m_detail;
};
