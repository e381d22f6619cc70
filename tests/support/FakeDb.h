// FakeDb: an in-memory Lyr_CorrDb for tests, with streams a test can read, corrupt and refuse.
//
// Each stream is a byte string in `streams`, keyed by name. Byte forms follow the library's
// streams: numbers little-endian, a string as a 32-bit length and its bytes, a bool as one
// byte. The compressed flag is recorded (lastMode) but the bytes are kept plain. Reading past
// the end throws InvalidDatabaseFormat with the stream's name, as the real streams do.
//
// Faults: names in `refuseOpen` make OpenStream return null. `openStreams` counts streams
// handed out and not yet closed, so a test can see that every stream was closed.
// Used by one thread at a time.
#ifndef LYR_CORR_TESTS_FAKE_DB_H
#define LYR_CORR_TESTS_FAKE_DB_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "Lyr_CorrDb.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrStream.h"

class FakeStream : public Lyr_CorrStream {
 public:
  FakeStream(std::string name, std::string& bytes, int mode)
      : m_name(std::move(name)), m_bytes(bytes), m_mode(mode) {}

  unsigned int GetPos() const override { return m_pos; }
  void SeekEnd() override { m_pos = static_cast<unsigned int>(m_bytes.size()); }
  void SeekPos(unsigned int position) override { m_pos = position; }

  Fen::StringBase<char> ReadString() override {
    unsigned int length = ReadUINT32();
    std::string text(Take(length), length);
    return Fen::StringBase<char>(text);
  }
  void WriteString(const Fen::StringBase<char>& text) override {
    WriteUINT32(text.GetLength());
    write(text.data(), text.GetLength());
  }
  bool ReadBool() override { return ReadUINT8() != 0; }
  void WriteBool(bool value) override { WriteUINT8(value ? 1 : 0); }
  unsigned char ReadUINT8() override { return static_cast<unsigned char>(*Take(1)); }
  void WriteUINT8(unsigned char value) override {
    char byte = static_cast<char>(value);
    write(&byte, 1);
  }
  unsigned int ReadUINT32() override {
    auto* bytes = reinterpret_cast<const unsigned char*>(Take(4));
    return static_cast<unsigned int>(bytes[0]) | static_cast<unsigned int>(bytes[1]) << 8 |
           static_cast<unsigned int>(bytes[2]) << 16 | static_cast<unsigned int>(bytes[3]) << 24;
  }
  void WriteUINT32(unsigned int value) override {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    write(bytes, 4);
  }
  void read(char* buffer, unsigned int count) override {
    const char* bytes = Take(count);
    std::copy(bytes, bytes + count, buffer);
  }
  // Writing past the end fills the gap with zero bytes, as a file does.
  void write(const char* buffer, unsigned int count) override {
    if (!(m_mode & Lyr_CorrDb::STREAM_WRITE)) throw std::logic_error("write to read-only stream");
    if (m_bytes.size() < m_pos + static_cast<std::size_t>(count)) m_bytes.resize(m_pos + count);
    m_bytes.replace(m_pos, count, buffer, count);
    m_pos += count;
  }
  void Flush() override {}

 private:
  const char* Take(unsigned int count) {
    if (!(m_mode & Lyr_CorrDb::STREAM_READ)) throw std::logic_error("read from write-only stream");
    if (m_pos + static_cast<std::size_t>(count) > m_bytes.size()) {
      throw Lyr_CorrException::InvalidDatabaseFormat("LyrEngine", "FakeDb", "1.0", __LINE__,
                                                     m_name.c_str());
    }
    const char* bytes = m_bytes.data() + m_pos;
    m_pos += count;
    return bytes;
  }

  std::string m_name;
  std::string& m_bytes;
  int m_mode;
  unsigned int m_pos = 0;
};

class FakeDb : public Lyr_CorrDb {
 public:
  explicit FakeDb(std::string name = "fake.cpd") : m_name(std::move(name)) {}

  Fen::StringBase<char> GetName() const override { return m_name; }
  bool StreamExists(const Fen::StringBase<char>& name) const override {
    return streams.count(name.str()) != 0;
  }
  void DeleteStream(const Fen::StringBase<char>& name) override { streams.erase(name.str()); }
  // Null for a refused name, or a missing stream opened without STREAM_CREATE.
  Lyr_CorrStream* OpenStream(const Fen::StringBase<char>& name, int mode) override {
    lastMode[name.str()] = mode;
    if (refuseOpen.count(name.str())) return nullptr;
    bool exists = StreamExists(name);
    if (!exists && !(mode & STREAM_CREATE)) return nullptr;
    std::string& bytes = streams[name.str()];
    if (mode & STREAM_CREATE) bytes.clear();
    ++openStreams;
    return new FakeStream(name.str(), bytes, mode);
  }
  void CloseStream(Lyr_CorrStream* stream) override {
    if (!stream) return;
    delete stream;
    --openStreams;
  }
  // Cuts or extends (with zero bytes) a stream.
  void SetStreamSize(const Fen::StringBase<char>& name, int size) override {
    streams[name.str()].resize(static_cast<std::size_t>(size));
  }
  void Commit() const override {}
  bool DbgValidateState() const override { return true; }
  void DbgDump(std::ostream& os, unsigned int) const override { os << "FakeDb " << m_name << "\n"; }
  void DbgDump() const override {}

  std::map<std::string, std::string> streams;
  std::map<std::string, int> lastMode;
  std::set<std::string> refuseOpen;
  int openStreams = 0;

 private:
  std::string m_name;
};

#endif  // LYR_CORR_TESTS_FAKE_DB_H
