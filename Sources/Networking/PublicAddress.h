#pragma once

class QHostAddress;

// Whether an address is one a fetch of outside content may connect to.
//
// A URL chosen by a guest must not reach the machines around the DJ's laptop:
// the laptop itself, the venue's private network, link-local services, carrier
// NAT, or blocks reserved for documentation, benchmarks and future use. Only
// global unicast addresses pass; an IPv6 form that embeds an IPv4 address
// (mapped, compatible, NAT64, 6to4) is judged by that address. Pure.
namespace PublicAddress {

bool isPublic(const QHostAddress &address);

} // namespace PublicAddress
