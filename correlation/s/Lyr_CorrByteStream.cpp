// Lyr_CorrByteStream: numbers little-endian, a string as its 32-bit length and its bytes.
#include "Lyr_CorrByteStream.h"

void Lyr_CorrByteStream::WriteString(const Fen::StringBase<char>& text) {
  WriteUINT32(text.GetLength());
  write(text.data(), text.GetLength());
}

unsigned char Lyr_CorrByteStream::ReadUINT8() {
  char byte = 0;
  read(&byte, 1);
  return static_cast<unsigned char>(byte);
}

void Lyr_CorrByteStream::WriteUINT8(unsigned char value) {
  const char byte = static_cast<char>(value);
  write(&byte, 1);
}

unsigned int Lyr_CorrByteStream::ReadUINT32() {
  unsigned char bytes[4];
  read(reinterpret_cast<char*>(bytes), 4);
  return static_cast<unsigned int>(bytes[0]) | static_cast<unsigned int>(bytes[1]) << 8 |
         static_cast<unsigned int>(bytes[2]) << 16 | static_cast<unsigned int>(bytes[3]) << 24;
}

void Lyr_CorrByteStream::WriteUINT32(unsigned int value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                         static_cast<char>(value >> 16 & 0xFF),
                         static_cast<char>(value >> 24 & 0xFF)};
  write(bytes, 4);
}
