// Builds member headers, payloads and whole self-extracting images byte by
// byte, independently of the tool's own writer: for the tests and the fuzz
// targets' seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

struct Member {
  std::string name;
  Bytes data;   // the extracted bytes (unpackedSize, CRC)
  Bytes packed; // the member data as stored; empty: data itself
  bool packedGiven = false;
  int method = 0;
  uint16_t time = 0x6000; // 12:00:00
  uint16_t date = 0x5A21; // 2025-01-01
  uint8_t attribute = 0x20;
  // Bytes behind the name: the CRC when absent (nullopt-like flag below).
  bool crc = true;
  Bytes afterName;         // used instead of the CRC when crc is false
  int checksumDelta = 0;   // added to the checksum byte
  std::string methodId;    // overrides "-zqN-" when not empty
  int nameLengthDelta = 0; // added to the stored name length byte
  int64_t unpackedOverride = -1;
  int64_t packedOverride = -1;

  static Member stored(const std::string &name, const Bytes &data) {
    Member m;
    m.name = name;
    m.data = data;
    return m;
  }
  static Member compressed(const std::string &name, const Bytes &data,
                           const Bytes &stream) {
    Member m = stored(name, data);
    m.method = 1;
    m.packed = stream;
    m.packedGiven = true;
    return m;
  }
  const Bytes &stored() const { return packedGiven ? packed : data; }

  // The header, size byte first, followed by the member data.
  Bytes bytes() const {
    Bytes rest;
    const std::string id =
        methodId.empty() ? "-zq" + std::to_string(method) + "-" : methodId;
    rest.insert(rest.end(), id.begin(), id.end());
    auto put16 = [&](uint32_t v) {
      rest.push_back((uint8_t)v);
      rest.push_back((uint8_t)(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    };
    put32(packedOverride >= 0 ? (uint32_t)packedOverride
                              : (uint32_t)stored().size());
    put32(unpackedOverride >= 0 ? (uint32_t)unpackedOverride
                                : (uint32_t)data.size());
    put16(time);
    put16(date);
    rest.push_back(attribute);
    rest.push_back(0); // level
    rest.push_back((uint8_t)(name.size() + nameLengthDelta));
    rest.insert(rest.end(), name.begin(), name.end());
    if (crc)
      put16(referenceCrc16(data));
    else
      rest.insert(rest.end(), afterName.begin(), afterName.end());
    uint8_t sum = 0;
    for (uint8_t b : rest)
      sum = (uint8_t)(sum + b);
    Bytes out{(uint8_t)rest.size(), (uint8_t)(sum + checksumDelta)};
    out.insert(out.end(), rest.begin(), rest.end());
    out.insert(out.end(), stored().begin(), stored().end());
    return out;
  }
};

inline Bytes payloadOf(const std::string &keyword,
                       const std::vector<Member> &members,
                       bool endByte = true) {
  Bytes out(keyword.begin(), keyword.end());
  out.push_back(0);
  for (const Member &m : members) {
    const Bytes b = m.bytes();
    out.insert(out.end(), b.begin(), b.end());
  }
  if (endByte)
    out.push_back(0);
  return out;
}

// The offset at which the tests' images put the payload: the 1869-byte
// layout, behind stand-in bytes.
const uint32_t kTestPayloadOffset = 1869;

inline Bytes imageOf(const Bytes &payload) {
  Bytes out(kTestPayloadOffset, 0xCC);
  out[0] = 'M';
  out[1] = 'Z';
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
