/*
 * Reads an update feed's XML into items, picks the newest by version, and checks a detached
 * Ed25519 signature over the feed's bytes. The check itself is a function resolved at run time
 * from a separate library. parse() does not look at the signature, so a caller that needs a
 * verified feed must pass the same bytes to isSignedBy() as well.
 */
#include "Platform/AppcastFeed.h"

#include <map>
#include <mutex>

#include <QCoreApplication>
#include <QLibrary>
#include <QXmlStreamReader>

namespace {

constexpr qsizetype kEd25519KeyBytes = 32;
constexpr qsizetype kEd25519SignatureBytes = 64;

// Surrounding whitespace is trimmed first, because a trailing newline would abort the strict
// decoding. Empty text decodes successfully to zero bytes, so callers must still check the size.
std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

using VerifyFunction = int (*)(const unsigned char *key, size_t keySize, const unsigned char *signature,
                               size_t signatureSize, const unsigned char *data, size_t dataSize);

// The module's check, loaded once per path and kept for the life of the process;
// null when the module cannot be loaded, which then refuses every feed.
VerifyFunction verifierAt(const QString &path)
{
    struct Loaded {
        QLibrary *module = nullptr; // never unloaded: its function is handed out
        VerifyFunction verify = nullptr;
    };
    static std::mutex mutex;
    // Never destroyed either, so it still holds the modules when the process ends.
    static auto &loaded = *new std::map<QString, Loaded>;
    // Held while loading too, so threads asking for the same path at once load the module once.
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second.verify;
    Loaded entry{new QLibrary(path)};
    if (entry.module->load())
        entry.verify = reinterpret_cast<VerifyFunction>(entry.module->resolve("cratewise_ed25519_verify"));
    if (!entry.verify) {
        qWarning("Cratewise: the signature module could not be loaded, so update feeds cannot be verified: %s",
                 qPrintable(entry.module->errorString()));
        delete entry.module;
        entry.module = nullptr;
    }
    // A failure is stored as well, as a null function: later calls for that path are refused
    // without another load or warning.
    loaded.emplace(path, entry);
    return entry.verify;
}

// Expects the reader on the item's start tag and leaves it on the matching end tag, so parse()
// carries on with what follows. A repeated element overwrites the earlier one, and nullopt drops
// this item alone.
std::optional<AppcastFeed::Item> readItem(QXmlStreamReader &xml)
{
    AppcastFeed::Item item;
    QString version;
    QString link;
    while (xml.readNextStartElement()) {
        // This is the local name without its prefix, so a namespaced version element matches as
        // well.
        const QStringView name = xml.name();
        if (name == u"title")
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"version")
            version = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"link")
            link = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == u"description")
            item.notes = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            xml.skipCurrentElement();
    }
    // Parsing stops at the first part that is not a number: "2.1-beta" gives 2.1, while "beta"
    // gives a null version and loses the item.
    item.version = QVersionNumber::fromString(version);
    item.downloadPage = QUrl(link, QUrl::StrictMode);
    if (item.version.isNull() || !item.downloadPage.isValid() || item.downloadPage.scheme() != QLatin1String("https")
        || item.downloadPage.host().isEmpty())
        return std::nullopt;
    return item;
}

} // namespace

std::optional<AppcastFeed> AppcastFeed::parse(const QByteArray &data)
{
    AppcastFeed feed;
    QXmlStreamReader xml(data);
    bool sawChannel = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The DTD comes before the root element, so returning here keeps entities declared in it
        // out of any item's text.
        if (xml.tokenType() == QXmlStreamReader::DTD)
            return std::nullopt;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"channel") {
            sawChannel = true;
        } else if (xml.name() == u"item") {
            if (std::optional<Item> item = readItem(xml))
                feed.items.append(std::move(*item));
        }
    }
    // An XML error discards the items already gathered, so a truncated feed is not taken for a
    // short one. A channel without items is still a valid, empty feed.
    if (xml.hasError() || !sawChannel)
        return std::nullopt;
    return feed;
}

QUrl AppcastFeed::signatureURL(const QUrl &feedURL)
{
    QUrl url = feedURL;
    // Changing the path alone keeps a query in place: "feed.xml?a=1" becomes "feed.xml.sig?a=1".
    url.setPath(feedURL.path() + QStringLiteral(".sig"));
    return url;
}

QString AppcastFeed::signatureModulePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/cratewise/cratewise_signature");
}

bool AppcastFeed::isSignedBy(const QByteArray &data, const QByteArray &signatureBase64,
                             const QByteArray &publicKeyBase64)
{
    return isSignedBy(data, signatureBase64, publicKeyBase64, signatureModulePath());
}

bool AppcastFeed::isSignedBy(const QByteArray &data, const QByteArray &signatureBase64,
                             const QByteArray &publicKeyBase64, const QString &modulePath)
{
    const std::optional<QByteArray> key = decodeBase64(publicKeyBase64);
    const std::optional<QByteArray> signature = decodeBase64(signatureBase64);
    // The sizes are checked before the module is loaded or handed any pointer.
    if (!key || key->size() != kEd25519KeyBytes || !signature || signature->size() != kEd25519SignatureBytes)
        return false;
    const VerifyFunction verify = verifierAt(modulePath);
    return verify
           && verify(reinterpret_cast<const unsigned char *>(key->constData()), size_t(key->size()),
                     reinterpret_cast<const unsigned char *>(signature->constData()), size_t(signature->size()),
                     reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
                  == 1;
}

std::optional<AppcastFeed::Item> AppcastFeed::newest() const
{
    std::optional<Item> best;
    for (const Item &item : items) {
        // Strictly greater, so the first of two equal versions stays. Parts compare as numbers,
        // which puts 1.10 above 1.9.
        if (!best || item.version > best->version)
            best = item;
    }
    return best;
}
