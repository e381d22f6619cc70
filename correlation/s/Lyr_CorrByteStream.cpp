// Lyr_CorrByteStream: numbers little-endian, a string as its 32-bit length and its bytes.
#include "Lyr_CorrByteStream.h"

#include "Fen_Coding.h"

void Lyr_CorrByteStream::WriteString(const Fen::StringBase<char>& text) {
  // For example, "abc" takes seven bytes: the length 3 in four bytes, then a, b and c, with no
  // terminator, so a reader must take the length first to know how many bytes follow.
  WriteUINT32(text.GetLength());
  write(text.data(), text.GetLength());
}

unsigned char Lyr_CorrByteStream::ReadUINT8() {
  char byte = 0;
  read(&byte, 1);
  // The cast returns byte values 128 to 255 as such rather than as negative numbers.
  return static_cast<unsigned char>(byte);
}

void Lyr_CorrByteStream::WriteUINT8(unsigned char value) {
  const char byte = static_cast<char>(value);
  write(&byte, 1);
}

unsigned int Lyr_CorrByteStream::ReadUINT32() {
  char bytes[Fen::kFixed32Size];
  read(bytes, Fen::kFixed32Size);
  return Fen::DecodeFixed32(bytes);
}

void Lyr_CorrByteStream::WriteUINT32(unsigned int value) {
  char bytes[Fen::kFixed32Size];
  Fen::EncodeFixed32(bytes, value);
  write(bytes, Fen::kFixed32Size);
}
