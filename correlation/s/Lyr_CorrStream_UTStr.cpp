// Lyr_CorrStream_UTStr: forwards every operation to a Fen::Stream and turns the platform's
// failure results into the library's exceptions.
#include "Lyr_CorrStream_UTStr.h"

#include "Fen_File.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStream_UTStr");

// Fen::File::open returns null when the path cannot be opened or an armed OPEN fault makes it
// fail; that throws CannotReadDatabase for write access too, so a constructed object always holds
// a stream.
Lyr_CorrStream_UTStr::Lyr_CorrStream_UTStr(const Fen::StringBase<char>& path, int access,
                                           bool create)
    : m_stream(Fen::File::open(path, access, create)), m_path(path) {
  if (m_stream == nullptr) LYR_THROW(CannotReadDatabase, path.c_str());
}

// Gives the stream back to the file layer through close, which the open contract requires of the
// caller.
Lyr_CorrStream_UTStr::~Lyr_CorrStream_UTStr() { Fen::File::close(m_stream); }

void Lyr_CorrStream_UTStr::ThrowEndOfStream() const {
  LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
}

// Write and flush failures carry the stream's error() value into the CannotWriteDatabase
// exception.
void Lyr_CorrStream_UTStr::ThrowWriteFailed() const {
  LYR_THROW_ERRNO(m_stream->error(), CannotWriteDatabase, m_path.c_str());
}

unsigned int Lyr_CorrStream_UTStr::GetPos() const {
  return static_cast<unsigned int>(m_stream->getfoffset());
}

void Lyr_CorrStream_UTStr::SeekEnd() { m_stream->seekend(); }

void Lyr_CorrStream_UTStr::SeekPos(unsigned int position) { m_stream->setfoffset(position); }

Fen::StringBase<char> Lyr_CorrStream_UTStr::ReadString() {
  // The platform reads a string without allocating more than the file holds.
  Fen::StringBase<char> text;
  if (!m_stream->readstring(&text)) ThrowEndOfStream();
  return text;
}

void Lyr_CorrStream_UTStr::WriteString(const Fen::StringBase<char>& text) {
  if (!m_stream->writestring(text)) ThrowWriteFailed();
}

bool Lyr_CorrStream_UTStr::ReadBool() { return ReadUINT8() != 0; }

void Lyr_CorrStream_UTStr::WriteBool(bool value) { WriteUINT8(value ? 1 : 0); }

// Stream::read(unsigned char&) is true only when exactly one byte came back, so the end of the
// file throws.
unsigned char Lyr_CorrStream_UTStr::ReadUINT8() {
  unsigned char byte = 0;
  if (!m_stream->read(byte)) ThrowEndOfStream();
  return byte;
}

void Lyr_CorrStream_UTStr::WriteUINT8(unsigned char value) {
  if (!m_stream->write(value)) ThrowWriteFailed();
}

unsigned int Lyr_CorrStream_UTStr::ReadUINT32() {
  uint32_t value = 0;
  if (!m_stream->readuint32(value)) ThrowEndOfStream();
  return value;
}

void Lyr_CorrStream_UTStr::WriteUINT32(unsigned int value) {
  if (!m_stream->writeuint32(value)) ThrowWriteFailed();
}

// The platform returns a short count at the end of the file, which throws InvalidDatabaseFormat; a
// count of 0 returns 0 and passes.
void Lyr_CorrStream_UTStr::read(char* buffer, unsigned int count) {
  if (m_stream->read(buffer, count) != count) ThrowEndOfStream();
}

void Lyr_CorrStream_UTStr::write(const char* buffer, unsigned int count) {
  if (!m_stream->write(buffer, count)) ThrowWriteFailed();
}

// Fen::Stream::flush reports false once any earlier operation failed, so a lost write also
// surfaces here.
void Lyr_CorrStream_UTStr::Flush() {
  if (!m_stream->flush()) ThrowWriteFailed();
}
