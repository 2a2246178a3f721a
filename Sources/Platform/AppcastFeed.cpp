#include "Platform/AppcastFeed.h"

#include <memory>

#include <openssl/evp.h>

#include <QXmlStreamReader>

namespace {

constexpr qsizetype kEd25519KeyBytes = 32;
constexpr qsizetype kEd25519SignatureBytes = 64;

std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    const QByteArray::FromBase64Result result
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<AppcastFeed::Item> readItem(QXmlStreamReader &xml)
{
    AppcastFeed::Item item;
    QString version;
    QString link;
    while (xml.readNextStartElement()) {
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
    item.version = QVersionNumber::fromString(version);
    item.downloadPage = QUrl(link, QUrl::StrictMode);
    if (item.version.isNull() || !item.downloadPage.isValid()
        || item.downloadPage.scheme() != QLatin1String("https") || item.downloadPage.host().isEmpty())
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
    if (xml.hasError() || !sawChannel)
        return std::nullopt;
    return feed;
}

QUrl AppcastFeed::signatureURL(const QUrl &feedURL)
{
    QUrl url = feedURL;
    url.setPath(feedURL.path() + QStringLiteral(".sig"));
    return url;
}

bool AppcastFeed::isSignedBy(const QByteArray &data, const QByteArray &signatureBase64,
                             const QByteArray &publicKeyBase64)
{
    const std::optional<QByteArray> key = decodeBase64(publicKeyBase64);
    const std::optional<QByteArray> signature = decodeBase64(signatureBase64);
    if (!key || key->size() != kEd25519KeyBytes || !signature || signature->size() != kEd25519SignatureBytes)
        return false;

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(key->constData()),
                                    size_t(key->size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return false;
    // Ed25519 hashes internally: no digest is named, and the message goes in one piece.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                            size_t(signature->size()),
                            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
        == 1;
}

std::optional<AppcastFeed::Item> AppcastFeed::newest() const
{
    std::optional<Item> best;
    for (const Item &item : items) {
        if (!best || item.version > best->version)
            best = item;
    }
    return best;
}
