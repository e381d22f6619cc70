// A small streaming JSON writer for the --json output of the commands.
//
// Values are written as they come, on one line (", " and ": " between parts), so that a
// document can also serve as one line of JSON Lines. Strings go through JsonString (UTF-8;
// bytes that are not valid UTF-8 as \u00XX). The caller keeps the nesting right: every
// Begin has its End, and inside an object every value follows a Key. Used by one thread.
#ifndef LYRCORR_JSON_WRITER_H
#define LYRCORR_JSON_WRITER_H

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace lyrcorr {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : m_out(out) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view text);
  JsonWriter& Int(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A complete JSON value written as it is.
  JsonWriter& Raw(std::string_view json);

  // Shorthands for a member of an object.
  template <class T>
  JsonWriter& Member(std::string_view key, const T& value) {
    Key(key);
    return Value(value);
  }

 private:
  JsonWriter& Value(std::string_view text) { return String(text); }
  JsonWriter& Value(const char* text) { return String(text); }
  JsonWriter& Value(const std::string& text) { return String(text); }
  JsonWriter& Value(bool value) { return Bool(value); }
  JsonWriter& Value(int value) { return Int(value); }
  JsonWriter& Value(unsigned value) { return Int(value); }
  JsonWriter& Value(long value) { return Int(value); }
  JsonWriter& Value(unsigned long value) { return Int(static_cast<int64_t>(value)); }
  JsonWriter& Value(long long value) { return Int(value); }
  JsonWriter& Value(unsigned long long value) { return Int(static_cast<int64_t>(value)); }

  void BeforeValue();

  std::ostream& m_out;
  // One entry per open object or array: true until its first member is written.
  std::vector<bool> m_first;
  bool m_afterKey = false;
};

}  // namespace lyrcorr

#endif  // LYRCORR_JSON_WRITER_H
