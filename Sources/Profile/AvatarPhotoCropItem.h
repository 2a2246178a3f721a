#pragma once

#include <QImage>
#include <QUuid>

// A freshly imported photo waiting to be framed. Every import gets a new id, so a
// presenter opens a fresh crop sheet even for the same file twice.
struct AvatarPhotoCropItem {
    QUuid id;
    QImage image;

    static AvatarPhotoCropItem make(QImage image) { return {QUuid::createUuid(), std::move(image)}; }

    bool operator==(const AvatarPhotoCropItem &) const = default;
};
