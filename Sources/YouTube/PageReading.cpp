#include "YouTube/PageReading.h"

#include <QVariantMap>

namespace PageReading {

const QString &script()
{
    static const QString text = QStringLiteral(R"JS((function () {
  function meta(selector) {
    var element = document.querySelector(selector);
    var content = element ? element.getAttribute('content') : null;
    return content ? content : '';
  }
  var player = document.getElementById('movie_player');
  if (player && typeof player.getVideoData === 'function') {
    var data = player.getVideoData();
    if (data && data.video_id && data.title) {
      return { id: String(data.video_id), title: String(data.title), channel: String(data.author || '') };
    }
  }
  var id = meta('meta[itemprop="videoId"]');
  if (!id) {
    var address = meta('meta[property="og:url"]') || window.location.href;
    id = new URL(address).searchParams.get('v') || '';
  }
  var link = document.querySelector('ytd-watch-metadata #channel-name a');
  return {
    id: id,
    title: meta('meta[property="og:title"]'),
    channel: link ? (link.textContent || '').trim() : ''
  };
})())JS");
    return text;
}

std::optional<Result> accept(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    Result result;
    const struct {
        QLatin1StringView key;
        int limit;
        std::optional<QString> Result::*field;
    } fields[] = {{QLatin1StringView("id"), kMaxIDLength, &Result::id},
                  {QLatin1StringView("title"), kMaxTitleLength, &Result::title},
                  {QLatin1StringView("channel"), kMaxChannelLength, &Result::channel}};
    qsizetype known = 0;
    for (const auto &field : fields) {
        const auto it = map.constFind(QString(field.key));
        if (it == map.constEnd())
            continue;
        ++known;
        if (it->metaType().id() != QMetaType::QString)
            return std::nullopt;
        const QString text = it->toString();
        if (text.size() > field.limit)
            return std::nullopt;
        result.*field.field = text;
    }
    if (known != map.size())
        return std::nullopt;
    return result;
}

} // namespace PageReading
