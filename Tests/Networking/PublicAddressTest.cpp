/*
 * Checks which addresses PublicAddress::isPublic accepts, using a table of literals with the
 * answer expected for each. Many IPv4 rows sit right beside the edge of a reserved block, so a
 * wrong prefix length shows up as a failing row. The IPv6 rows cover native ranges first, then
 * forms with an IPv4 address inside. Two addresses that are built without parsing text are checked
 * after the loop.
 */
#include <gtest/gtest.h>

#include <QHostAddress>

#include "Networking/PublicAddress.h"

TEST(PublicAddress, OnlyGlobalUnicastAddressesArePublic)
{
    struct Case {
        const char *address;
        bool isPublic;
    };
    const Case cases[] = {
        // IPv4: global unicast, and the edges of the blocks around it.
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"1.1.1.1", true},
        {"9.255.255.255", true},
        {"11.0.0.0", true},
        {"100.63.255.255", true},
        {"100.128.0.0", true},
        {"172.15.255.255", true},
        {"172.32.0.0", true},
        {"192.0.1.1", true},
        {"192.167.255.255", true},
        {"198.17.255.255", true},
        {"198.20.0.0", true},
        {"223.255.255.255", true},
        {"0.0.0.0", false},
        {"0.1.2.3", false},
        {"10.0.0.1", false},
        {"10.255.255.255", false},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"169.254.169.254", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.0.0.8", false},
        {"192.0.2.1", false},
        {"192.88.99.1", false},
        {"192.168.1.1", false},
        {"198.18.0.1", false},
        {"198.19.255.255", false},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"224.0.0.1", false},
        {"239.255.255.250", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        // IPv6.
        {"2606:4700:4700::1111", true},
        {"2a00:1450:4001:80b::200e", true},
        {"2001:4860:4860::8888", true},
        {"::", false},
        {"::1", false},
        {"fc00::1", false},
        {"fd12:3456:789a::1", false},
        {"fe80::1", false},
        {"fe80::1%1", false},
        {"fec0::1", false},
        {"ff02::1", false},
        {"ff0e::1", false},
        {"100::1", false},
        {"64:ff9b:1::1", false},
        {"2001::1", false},     // Teredo
        {"2001:2::1", false},   // benchmarking
        {"2001:10::1", false},  // ORCHID
        {"2001:db8::1", false}, // documentation
        {"3fff::1", false},     // documentation
        {"4000::1", false},     // unallocated
        // IPv6 forms that carry an IPv4 address are judged by that address.
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.1.2.3", false},
        {"::ffff:192.168.0.1", false},
        {"::ffff:169.254.169.254", false},
        {"::ffff:0.0.0.0", false},
        {"::ffff:93.184.216.34", true},
        {"::127.0.0.1", false},
        {"::10.0.0.1", false},
        {"::93.184.216.34", true},
        {"64:ff9b::7f00:1", false},
        {"64:ff9b::a00:1", false},
        {"64:ff9b::5db8:d822", true},
        {"2002:7f00:1::", false},
        {"2002:c0a8:101::1", false},
        {"2002:5db8:d822::1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address(QString::fromLatin1(c.address));
        // A mistyped literal would parse to a null address, which is not public, so a row
        // expecting false would pass without testing its range.
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(PublicAddress::isPublic(address), c.isPublic);
    }
    EXPECT_FALSE(PublicAddress::isPublic(QHostAddress()));
    EXPECT_FALSE(PublicAddress::isPublic(QHostAddress(QHostAddress::Any)));
}
