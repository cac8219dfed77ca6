// The sizes the transport agrees on. One place holds them because they bound
// each other: the largest message must fit the stream budget that drops a
// peer, and the largest object entry must fit a packet without a stream block.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes after the kind byte of a data packet.
constexpr int kPacketSizeLimit = 220;
// Sequence, acknowledgement base and mask, block offset and length, entry count.
constexpr int kPacketHeaderBytes = 12;
// The largest stream block: min(255, limit - 16).
constexpr int kMaxBlockBytes = 204;
// Room for object entries in a packet that carries no stream bytes.
constexpr int kMaxEntryBytes = kPacketSizeLimit - kPacketHeaderBytes;
// Flag byte, type and id in front of an object's own encoding.
constexpr int kEntryPrefixBytes = 4;
// The largest encoding of one replicated object.
constexpr int kMaxObjectEncoding = kMaxEntryBytes - kEntryPrefixBytes;

// The largest message of a framed link and its frame (length word included).
constexpr int kMaxMessageBytes = 32764;
constexpr int kMaxFrameBytes = kMaxMessageBytes + 4;
// A peer whose outgoing stream still holds this many bytes after its sends is
// dropped. Twice the largest frame, so one maximal message never drops a peer.
constexpr std::size_t kOutgoingStreamBudget = 65536;
// No new stream block is cut while the bytes from the oldest unacknowledged
// block to the next offset exceed this: the receiver tells ahead from behind
// by half the 16-bit offset range.
constexpr int kUnackedStreamSpan = 32000;
// Early blocks a receiver holds at most (bytes); a peer sending more is
// unreadable.
constexpr std::size_t kMaxEarlyBytes = 65536;

// Datagrams one session update takes from its socket, so a flood cannot hold
// the main loop.
constexpr int kMaxDatagramsPerUpdate = 1024;
// Objects one link receives at most (references create objects too).
constexpr std::size_t kMaxReceivedEntries = 4096;
