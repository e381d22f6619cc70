// Wildcard patterns over absolute names.
//
// The pattern is compiled into a token list and matched as a nondeterministic automaton whose
// states are the token positions: a set of active positions is advanced one character at a
// time, so matching costs the pattern's length times the name's length whatever the
// wildcards, without backtracking. "/**/" becomes the token DIRS, which matches nothing or
// any run ending in "/"; a position of DIRS has a second state, "inside the run", which may
// not end before a "/".
#include "Lyr_CorrNamePattern.h"

#include <algorithm>

namespace {

constexpr uint8_t kBefore = 1;  // at the token, nothing of it matched yet
constexpr uint8_t kInside = 2;  // inside the run of a DIRS token

}  // namespace

Lyr_CorrNamePattern::Lyr_CorrNamePattern(const std::string& pattern) { Parse(pattern); }

void Lyr_CorrNamePattern::Parse(const std::string& pattern) {
  const std::size_t size = pattern.size();
  std::size_t at = 0;
  while (at < size) {
    char c = pattern[at];
    if (c == '\\') {
      // A "\" at the end stands for itself.
      m_tokens.push_back(Token{LITERAL, at + 1 < size ? pattern[at + 1] : '\\', 0});
      at += at + 1 < size ? 2 : 1;
    } else if (c == '*') {
      std::size_t end = pattern.find_first_not_of('*', at);
      if (end == std::string::npos) end = size;
      bool afterSlash =
          m_tokens.empty() || (m_tokens.back().kind == LITERAL && m_tokens.back().literal == '/');
      if (end - at == 1) {
        m_tokens.push_back(Token{STAR, 0, 0});
      } else if (afterSlash && end < size && pattern[end] == '/') {
        m_tokens.push_back(Token{DIRS, 0, 0});
        ++end;  // the "/" belongs to DIRS
      } else {
        m_tokens.push_back(Token{GLOBSTAR, 0, 0});
      }
      at = end;
    } else if (c == '?') {
      m_tokens.push_back(Token{ANY, 0, 0});
      ++at;
    } else if (c == '[') {
      std::size_t end = ParseClass(pattern, at);
      if (end == at) {
        m_tokens.push_back(Token{LITERAL, '[', 0});
        ++at;
      } else {
        at = end;
      }
    } else {
      m_tokens.push_back(Token{LITERAL, c, 0});
      ++at;
    }
  }
}

// Parses the class that opens at `at`; returns the position after its "]", or `at` when the
// class is not closed (the "[" then stands for itself).
std::size_t Lyr_CorrNamePattern::ParseClass(const std::string& pattern, std::size_t at) {
  const std::size_t size = pattern.size();
  std::size_t pos = at + 1;
  bool negated = pos < size && (pattern[pos] == '!' || pattern[pos] == '^');
  if (negated) ++pos;
  std::bitset<256> members;
  // One member character at `pos`, escapes resolved; false at the end of the pattern.
  auto member = [&](unsigned char& out) {
    if (pos >= size) return false;
    if (pattern[pos] == '\\' && pos + 1 < size) ++pos;
    out = static_cast<unsigned char>(pattern[pos++]);
    return true;
  };
  bool first = true;
  while (true) {
    if (pos >= size) return at;
    if (pattern[pos] == ']' && !first) break;
    first = false;
    unsigned char low;
    if (!member(low)) return at;
    unsigned char high = low;
    if (pos + 1 < size && pattern[pos] == '-' && pattern[pos + 1] != ']') {
      ++pos;
      if (!member(high)) return at;
    }
    for (unsigned int c = low; c <= high; ++c) members.set(c);
  }
  if (negated) members.flip();
  m_tokens.push_back(Token{CLASS, 0, m_classes.size()});
  m_classes.push_back(members);
  return pos + 1;
}

std::string Lyr_CorrNamePattern::Escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string Lyr_CorrNamePattern::GetLiteralPrefix() const {
  std::string prefix;
  for (const Token& token : m_tokens) {
    if (token.kind != LITERAL) break;
    prefix += token.literal;
  }
  return prefix;
}

// Empty runs: a position before a token that may match nothing also activates the next one.
void Lyr_CorrNamePattern::Close(std::vector<uint8_t>& active) const {
  for (std::size_t pos = 0; pos < m_tokens.size(); ++pos) {
    Kind kind = m_tokens[pos].kind;
    if ((active[pos] & kBefore) && (kind == STAR || kind == GLOBSTAR || kind == DIRS)) {
      active[pos + 1] |= kBefore;
    }
  }
}

bool Lyr_CorrNamePattern::Step(const Token& token, char c) const {
  switch (token.kind) {
    case LITERAL:
      return c == token.literal;
    case ANY:
      return c != '/';
    case CLASS:
      return c != '/' && m_classes[token.classIndex].test(static_cast<unsigned char>(c));
    default:
      return false;
  }
}

Lyr_CorrNamePattern::State Lyr_CorrNamePattern::Start() const {
  State state;
  state.m_active.assign(m_tokens.size() + 1, 0);
  state.m_active[0] = kBefore;
  Close(state.m_active);
  return state;
}

void Lyr_CorrNamePattern::Feed(State& state, const std::string& text) const {
  const std::size_t count = m_tokens.size();
  std::vector<uint8_t>& active = state.m_active;
  std::vector<uint8_t>& next = state.m_next;
  for (char c : text) {
    next.assign(count + 1, 0);
    bool any = false;
    for (std::size_t pos = 0; pos < count; ++pos) {
      uint8_t here = active[pos];
      if (!here) continue;
      const Token& token = m_tokens[pos];
      if (here & kBefore) {
        switch (token.kind) {
          case STAR:
            if (c != '/') next[pos] |= kBefore;
            break;
          case GLOBSTAR:
            next[pos] |= kBefore;
            break;
          case DIRS:
            next[pos] |= kInside;
            if (c == '/') next[pos + 1] |= kBefore;
            break;
          default:
            if (Step(token, c)) next[pos + 1] |= kBefore;
            break;
        }
      }
      if (here & kInside) {
        next[pos] |= kInside;
        if (c == '/') next[pos + 1] |= kBefore;
      }
      any = true;
    }
    Close(next);
    active.swap(next);
    if (!any) return;  // nothing can match any more: the rest of the text changes nothing
  }
}

bool Lyr_CorrNamePattern::IsAlive(const State& state) const {
  return std::any_of(state.m_active.begin(), state.m_active.end(),
                     [](uint8_t bits) { return bits != 0; });
}

bool Lyr_CorrNamePattern::Accepts(const State& state) const {
  return (state.m_active[m_tokens.size()] & kBefore) != 0;
}

std::string Lyr_CorrNamePattern::LiteralAfter(const State& state) const {
  std::size_t only = m_tokens.size() + 1;
  for (std::size_t pos = 0; pos <= m_tokens.size(); ++pos) {
    if (!state.m_active[pos]) continue;
    if (only <= m_tokens.size() || state.m_active[pos] != kBefore) return std::string();
    only = pos;
  }
  std::string literal;
  for (std::size_t pos = only; pos < m_tokens.size() && m_tokens[pos].kind == LITERAL; ++pos) {
    literal += m_tokens[pos].literal;
  }
  return literal;
}

bool Lyr_CorrNamePattern::Matches(const std::string& name) const {
  State state = Start();
  Feed(state, name);
  return Accepts(state);
}
