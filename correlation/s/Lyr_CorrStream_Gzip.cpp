// Lyr_CorrStream_Gzip: the content gathers in m_pending.
//
// States:
//   small     m_file is null; m_pending holds everything written. Storing hands one member of
//             all of it to the sink (KeepSmall), which replaces what it kept before.
//   large     m_file is the stream's file; it holds members of kMemberSize bytes each for
//             what was written before m_pending. Storing writes m_pending as members and
//             flushes the file.
//   detached  the stream was deleted or replaced by the database: writes are accepted and
//             dropped, nothing is stored.
// A small stream becomes large when m_pending passes kMemberSize bytes.
//
// Failures: the platform's fault points (Fen::FaultInjection WRITE and FLUSH) apply to write
// and Flush as they do to the platform's own file streams. After a failure every Flush fails
// (m_failed); a failed write lost bytes (m_lost), which is reported to the sink when the
// stream is destroyed instead of storing an incomplete content.
#include "Lyr_CorrStream_Gzip.h"

#include <cerrno>
#include <algorithm>

#include "Fen_File.h"
#include "Lyr_CorrGzip.h"
#include "Lyr_CorrSource.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrStream_Gzip");

Lyr_CorrStream_Gzip::Lyr_CorrStream_Gzip(const Fen::StringBase<char>& name,
                                         const Fen::StringBase<char>& path, Sink& sink,
                                         Lyr_CorrGzip& gzip)
    : m_name(name), m_path(path), m_sink(&sink), m_gzip(&gzip) {}

Lyr_CorrStream_Gzip::~Lyr_CorrStream_Gzip() {
  bool stored = !m_lost;
  if (stored) {
    try {
      Store(true);
    } catch (...) {
      stored = false;
    }
  }
  if (!stored && !m_detached) m_sink->LostWrite(*this);
  if (m_file) Fen::File::close(m_file);
}

void Lyr_CorrStream_Gzip::Detach() {
  m_detached = true;
  m_pending.clear();
  m_pending.shrink_to_fit();
  if (m_file) Fen::File::close(m_file);
  m_file = nullptr;
}

void Lyr_CorrStream_Gzip::ThrowWriteFailed(int error) const {
  LYR_THROW_ERRNO(error, CannotWriteDatabase, m_path.c_str());
}

void Lyr_CorrStream_Gzip::SeekPos(unsigned int position) {
  if (position < m_position) ThrowWriteFailed(ESPIPE);
  static const char zeros[4096] = {};
  while (m_position < position) {
    const uint64_t gap = position - m_position;
    write(zeros, static_cast<unsigned int>(gap < sizeof zeros ? gap : sizeof zeros));
  }
}

Fen::StringBase<char> Lyr_CorrStream_Gzip::ReadString() {
  LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
}

unsigned char Lyr_CorrStream_Gzip::ReadUINT8() {
  LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
}

void Lyr_CorrStream_Gzip::read(char*, unsigned int) {
  LYR_THROW(InvalidDatabaseFormat, m_path.c_str());
}

void Lyr_CorrStream_Gzip::WriteUINT8(unsigned char value) {
  const char byte = static_cast<char>(value);
  write(&byte, 1);
}

void Lyr_CorrStream_Gzip::write(const char* buffer, unsigned int count) {
  if (count == 0) return;
  if (Fen::FaultInjection::ShouldFail(Fen::FaultInjection::WRITE)) {
    m_failed = m_lost = true;
    ThrowWriteFailed(errno);
  }
  m_position += count;
  if (m_detached) return;
  m_stored = false;
  // m_pending never holds more than kMemberSize bytes, nor reserves more.
  while (count > 0) {
    const std::size_t room = kMemberSize - m_pending.size();
    if (m_file == nullptr && count <= room) {
      if (m_pending.size() + count > m_pending.capacity()) {
        m_pending.reserve(std::min(kMemberSize, std::max(2 * m_pending.capacity(),
                                                         m_pending.size() + count)));
      }
      m_pending.append(buffer, count);
      return;
    }
    if (m_file == nullptr) {
      m_file = m_sink->OpenLarge(*this);
      if (m_file == nullptr) ThrowWriteFailed(errno);
      m_pending.reserve(kMemberSize);
    }
    const std::size_t piece = std::min<std::size_t>(count, room);
    m_pending.append(buffer, piece);
    buffer += piece;
    count -= static_cast<unsigned int>(piece);
    if (m_pending.size() == kMemberSize) WriteMembers(false);
  }
}

// Writes the pending bytes as members of kMemberSize bytes; with `all`, the last shorter
// piece too (which a later write would otherwise fill up).
void Lyr_CorrStream_Gzip::WriteMembers(bool all) {
  std::string member;
  std::size_t at = 0;
  while (m_pending.size() - at >= kMemberSize || (all && at < m_pending.size())) {
    const std::size_t piece = std::min(kMemberSize, m_pending.size() - at);
    member.clear();
    m_gzip->AppendMember(m_pending.data() + at, piece, member);
    if (!m_file->write(member.data(), member.size())) ThrowWriteFailed(m_file->error());
    at += piece;
  }
  m_pending.erase(0, at);
}

void Lyr_CorrStream_Gzip::Store(bool finish) {
  if (m_detached || m_stored) return;
  if (m_file == nullptr) {
    std::string member;
    m_gzip->AppendMember(m_pending.data(), m_pending.size(), member);
    m_sink->KeepSmall(*this, std::move(member));
  } else {
    WriteMembers(true);
    if (!m_file->flush()) ThrowWriteFailed(m_file->error());
  }
  m_stored = true;
  if (finish) {
    m_pending.clear();
    m_pending.shrink_to_fit();
  }
}

void Lyr_CorrStream_Gzip::Flush() {
  if (Fen::FaultInjection::ShouldFail(Fen::FaultInjection::FLUSH)) m_failed = true;
  if (m_failed) ThrowWriteFailed(errno ? errno : EIO);
  Store(false);
}
