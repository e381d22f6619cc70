// Fen_Coding: fixed-width numbers in their stored form, least significant byte first.
//
// Every number in a database file, in each of its streams and in the repository component's
// streams is written this way (doc/file-format.md), whatever the byte order of the machine.
// Encode* write into a buffer of at least the number's width, Decode* read from one; Put*
// append to a string. Plain functions on caller memory: safe on any thread.
#ifndef FEN_CODING_H
#define FEN_CODING_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fen {

constexpr std::size_t kFixed32Size = 4;

inline void EncodeFixed32(char* buffer, uint32_t value) {
  buffer[0] = static_cast<char>(value);
  buffer[1] = static_cast<char>(value >> 8);
  buffer[2] = static_cast<char>(value >> 16);
  buffer[3] = static_cast<char>(value >> 24);
}

inline uint32_t DecodeFixed32(const char* buffer) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void PutFixed32(std::string* destination, uint32_t value) {
  char buffer[kFixed32Size];
  EncodeFixed32(buffer, value);
  destination->append(buffer, kFixed32Size);
}

}  // namespace Fen

#endif  // FEN_CODING_H
