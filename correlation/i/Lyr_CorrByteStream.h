// Lyr_CorrByteStream: the typed operations of Lyr_CorrStream (numbers, bools, strings) built on
// its raw read and write, for streams that hold plain bytes. A stream with a faster path for
// one of them overrides it.
#ifndef LYR_CORR_BYTE_STREAM_H
#define LYR_CORR_BYTE_STREAM_H

#include "Lyr_CorrStream.h"

class Lyr_CorrByteStream : public Lyr_CorrStream {
 public:
  void WriteString(const Fen::StringBase<char>& text) override;
  bool ReadBool() override { return ReadUINT8() != 0; }
  void WriteBool(bool value) override { WriteUINT8(value ? 1 : 0); }
  unsigned char ReadUINT8() override;
  void WriteUINT8(unsigned char value) override;
  unsigned int ReadUINT32() override;
  void WriteUINT32(unsigned int value) override;
};

#endif  // LYR_CORR_BYTE_STREAM_H
