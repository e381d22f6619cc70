/*
 * Writes JSON to a stream as the calls come, keeping one entry in m_first per open object or
 * array. BeforeValue puts ", " before each value except the first one in its container. A value
 * right after Key takes no separator, because Key already wrote it.
 */
#include "JsonWriter.h"

#include "Text.h"

namespace lyrcorr {

// At top level (empty stack) nothing is written, so several top-level values run together.
// Example: BeginArray, Int(1), Int(2), EndArray gives "[1, 2]".
void JsonWriter::BeforeValue() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_first.empty()) return;
  if (!m_first.back()) m_out << ", ";
  m_first.back() = false;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  m_out << '{';
  m_first.push_back(true);
  return *this;
}

// Precondition: a matching BeginObject is open, since pop_back on an empty m_first is undefined;
// the kind of container popped is not checked.
JsonWriter& JsonWriter::EndObject() {
  m_first.pop_back();
  m_out << '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  m_out << '[';
  m_first.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_first.pop_back();
  m_out << ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  m_out << JsonString(key) << ": ";
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  m_out << JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  BeforeValue();
  m_out << value;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  m_out << (value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  m_out << "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  m_out << json;
  return *this;
}

}  // namespace lyrcorr
