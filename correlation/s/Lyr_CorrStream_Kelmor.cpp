// Lyr_CorrStream_Kelmor: forwards every operation to the repository stream and turns its
// failure results into the library's exceptions.
#include "Lyr_CorrStream_Kelmor.h"

#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStream_Kelmor");

// The constructor completes only when both the storage and the opened stream are non-null; a null
// storage or a failed open throws InvalidRequest naming the stream, so the other methods use
// m_storage and m_stream without checks.
Lyr_CorrStream_Kelmor::Lyr_CorrStream_Kelmor(Kelmor::IStorage* storage,
                                             const Fen::StringBase<char>& name,
                                             Kelmor::AccessMode access)
    : m_storage(storage), m_stream(nullptr), m_name(name) {
  // m_stream starts null, so an OpenStream that leaves it unset on failure still reaches the throw
  // below.
  if (m_storage != nullptr) m_storage->OpenStream(name, access, &m_stream);
  if (m_stream == nullptr) LYR_THROW(InvalidRequest, name.c_str());
}

Lyr_CorrStream_Kelmor::~Lyr_CorrStream_Kelmor() { m_storage->CloseStream(m_stream); }

// A failed read of any width reports InvalidDatabaseFormat: running out of bytes counts as damaged
// data, not as a bad request.
void Lyr_CorrStream_Kelmor::ThrowEndOfStream() const {
  LYR_THROW(InvalidDatabaseFormat, m_name.c_str());
}

void Lyr_CorrStream_Kelmor::ThrowWriteFailed() const {
  LYR_THROW(CannotWriteDatabase, m_name.c_str());
}

// These streams have no position: GetPos, SeekEnd and SeekPos each throw InvalidRequest, so only
// sequential reading and writing work here.
unsigned int Lyr_CorrStream_Kelmor::GetPos() const { LYR_THROW(InvalidRequest, m_name.c_str()); }

void Lyr_CorrStream_Kelmor::SeekEnd() { LYR_THROW(InvalidRequest, m_name.c_str()); }

void Lyr_CorrStream_Kelmor::SeekPos(unsigned int) { LYR_THROW(InvalidRequest, m_name.c_str()); }

Fen::StringBase<char> Lyr_CorrStream_Kelmor::ReadString() {
  Fen::StringBase<char> text;
  if (!m_stream->ReadString(&text)) ThrowEndOfStream();
  return text;
}

void Lyr_CorrStream_Kelmor::WriteString(const Fen::StringBase<char>& text) {
  if (!m_stream->WriteString(text)) ThrowWriteFailed();
}

// A bool is one byte; any nonzero byte reads as true.
bool Lyr_CorrStream_Kelmor::ReadBool() { return ReadUINT8() != 0; }

void Lyr_CorrStream_Kelmor::WriteBool(bool value) { WriteUINT8(value ? 1 : 0); }

unsigned char Lyr_CorrStream_Kelmor::ReadUINT8() {
  unsigned char value = 0;
  if (!m_stream->ReadUINT8(&value)) ThrowEndOfStream();
  return value;
}

void Lyr_CorrStream_Kelmor::WriteUINT8(unsigned char value) {
  if (!m_stream->WriteUINT8(value)) ThrowWriteFailed();
}

unsigned int Lyr_CorrStream_Kelmor::ReadUINT32() {
  unsigned int value = 0;
  if (!m_stream->ReadUINT32(&value)) ThrowEndOfStream();
  return value;
}

void Lyr_CorrStream_Kelmor::WriteUINT32(unsigned int value) {
  if (!m_stream->WriteUINT32(value)) ThrowWriteFailed();
}

// Copies one byte per call; when byte i fails, bytes 0 to i-1 are already in buffer as the
// exception leaves.
void Lyr_CorrStream_Kelmor::read(char* buffer, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) {
    if (!m_stream->ReadByte(buffer + i)) ThrowEndOfStream();
  }
}

void Lyr_CorrStream_Kelmor::write(const char* buffer, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) {
    if (!m_stream->WriteByte(buffer[i])) ThrowWriteFailed();
  }
}

void Lyr_CorrStream_Kelmor::Flush() {
  if (!m_stream->Flush()) ThrowWriteFailed();
}
