#include "Networking/PublicAddress.h"

#include <QHostAddress>

namespace PublicAddress {
namespace {

struct Block4 {
    quint32 base;
    int prefix;
};

// Everything that is not global unicast IPv4.
constexpr Block4 kNonPublic4[] = {
    {0x00000000, 8},  // "this network", unspecified
    {0x0A000000, 8},  // private
    {0x64400000, 10}, // carrier-grade NAT
    {0x7F000000, 8},  // loopback
    {0xA9FE0000, 16}, // link-local
    {0xAC100000, 12}, // private
    {0xC0000000, 24}, // protocol assignments
    {0xC0000200, 24}, // documentation
    {0xC0586300, 24}, // 6to4 relay anycast
    {0xC0A80000, 16}, // private
    {0xC6120000, 15}, // benchmarking
    {0xC6336400, 24}, // documentation
    {0xCB007100, 24}, // documentation
    {0xE0000000, 4},  // multicast
    {0xF0000000, 4},  // reserved, and the broadcast address
};

bool inBlock(quint32 address, const Block4 &block)
{
    const quint32 mask = block.prefix == 0 ? 0 : ~quint32(0) << (32 - block.prefix);
    return (address & mask) == block.base;
}

bool isPublic4(quint32 address)
{
    for (const Block4 &block : kNonPublic4) {
        if (inBlock(address, block))
            return false;
    }
    return true;
}

quint32 ipv4At(const Q_IPV6ADDR &a, int offset)
{
    return quint32(a[offset]) << 24 | quint32(a[offset + 1]) << 16 | quint32(a[offset + 2]) << 8 | a[offset + 3];
}

bool zeroes(const Q_IPV6ADDR &a, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (a[i] != 0)
            return false;
    }
    return true;
}

bool isPublic6(const Q_IPV6ADDR &a)
{
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible), which also covers
    // :: and ::1, as the IPv4 address they carry.
    if (zeroes(a, 0, 10) && ((a[10] == 0xff && a[11] == 0xff) || (a[10] == 0 && a[11] == 0)))
        return isPublic4(ipv4At(a, 12));
    // NAT64's well-known prefix 64:ff9b::/96 reaches the IPv4 address it carries.
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && zeroes(a, 4, 12))
        return isPublic4(ipv4At(a, 12));
    // 6to4 2002::/16 tunnels to the IPv4 address in its next 32 bits.
    if (a[0] == 0x20 && a[1] == 0x02)
        return isPublic4(ipv4At(a, 2));
    // Only 2000::/3 is global unicast; ULA, link- and site-local, multicast,
    // discard-only and NAT64 local use all lie outside it.
    if ((a[0] & 0xe0) != 0x20)
        return false;
    // 2001::/23: Teredo, benchmarking, ORCHID and other protocol assignments.
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] < 0x02)
        return false;
    // 2001:db8::/32 and 3fff::/20: documentation.
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8)
        return false;
    if (a[0] == 0x3f && a[1] == 0xff && (a[2] & 0xf0) == 0)
        return false;
    return true;
}

} // namespace

bool isPublic(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isPublic4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return isPublic6(address.toIPv6Address());
    default:
        return false;
    }
}

} // namespace PublicAddress
