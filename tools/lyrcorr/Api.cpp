#include "Api.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <type_traits>
#include <vector>

#include "Answers.h"
#include "Database.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// A request that cannot be answered: its status and what to say.
struct ApiFailure {
  int status;
  std::string message;
};

const std::string* Param(const ApiParams& params, const std::string& key) {
  auto found = params.find(key);
  return found == params.end() ? nullptr : &found->second;
}

const std::string& RequiredParam(const ApiParams& params, const std::string& key) {
  const std::string* value = Param(params, key);
  if (!value || value->empty()) throw ApiFailure{400, "missing parameter '" + key + "'"};
  return *value;
}

// A whole decimal number from `low` to `high`; "unlimited" too when `unlimited` is allowed.
std::size_t CountParam(const ApiParams& params, const std::string& key, std::size_t fallback,
                       std::size_t low, std::size_t high, bool unlimited = false) {
  const std::string* text = Param(params, key);
  if (!text) return fallback;
  if (unlimited && *text == "unlimited") return Lyr_CorrLineage::kNoLimit;
  errno = 0;
  char* end = nullptr;
  const bool digits = !text->empty() && (*text)[0] >= '0' && (*text)[0] <= '9';
  unsigned long long value = digits ? std::strtoull(text->c_str(), &end, 10) : 0;
  if (!digits || *end != '\0' || errno == ERANGE || value < low || value > high) {
    throw ApiFailure{400, key + " must be a number from " + std::to_string(low) + " to " +
                              std::to_string(high) + (unlimited ? " or 'unlimited'" : "") +
                              ", not '" + *text + "'"};
  }
  return static_cast<std::size_t>(value);
}

bool FlagParam(const ApiParams& params, const std::string& key) {
  const std::string* text = Param(params, key);
  if (!text || *text == "0" || *text == "false") return false;
  if (*text == "1" || *text == "true") return true;
  throw ApiFailure{400, key + " must be 1 or 0, not '" + *text + "'"};
}

// The text a JSON reader gets from JsonString(bytes): valid UTF-8 as it is, every other byte
// as the character U+0080..U+00FF of its value.
std::string JsonText(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = byte < 0x80 ? 1 : Utf8Length(bytes, i);
    if (length == 0) {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
      ++i;
    } else {
      text.append(bytes, i, length);
      i += length;
    }
  }
  return text;
}

// A name as the JSON answers spell it back to the bytes of the name: names that are not valid
// UTF-8 have their stray bytes written as U+0080..U+00FF. Every such character becomes its
// byte; the result counts only when the answers spell it as `text` (empty otherwise).
std::string NameFromJsonText(const std::string& text) {
  std::string bytes;
  bool collapsed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((lead == 0xC2 || lead == 0xC3) && (next & 0xC0) == 0x80) {
      bytes += static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F));
      collapsed = true;
      ++i;
    } else {
      bytes += text[i];
    }
  }
  return collapsed && JsonText(bytes) == text ? bytes : std::string();
}

// The object of absolute name `name` (a container when Object is Lyr_CorrContainer), for names
// that may hold "/" themselves: at each container the next segment is looked up as a child
// first, and only when nothing is found that way, the children whose own names hold "/" are
// tried as well. Each container is visited at most once; no recursion, since trees may be
// very deep.
template <class Object>
Object* FindBelow(Lyr_CorrContainer* top, const std::string& name) {
  struct Step {
    Lyr_CorrContainer* container;
    std::size_t offset;  // where the rest of `name` below `container` starts
    bool scan;           // try the children whose names hold "/"
  };
  std::vector<Step> pending{{top, 1, false}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.scan) {
      for (Lyr_CorrContainer* child : step.container->GetContainers()) {
        const std::string childName = child->GetName().str();
        if (childName.find('/') == std::string::npos) continue;
        const std::size_t end = step.offset + childName.size();
        if (end < name.size() && name[end] == '/' &&
            name.compare(step.offset, childName.size(), childName) == 0) {
          pending.push_back({child, end + 1, false});
        }
      }
      continue;
    }
    if constexpr (std::is_same_v<Object, Lyr_CorrContainer>) {
      if (step.offset == name.size()) return step.container;
    } else if (step.offset < name.size()) {
      if (Lyr_CorrItem* item = step.container->FindItem(name.substr(step.offset))) return item;
    }
    const std::size_t slash = name.find('/', step.offset);
    if (slash == std::string::npos) continue;
    pending.push_back({step.container, step.offset, true});
    const std::string segment = name.substr(step.offset, slash - step.offset);
    if (Lyr_CorrContainer* child = step.container->FindContainer(segment)) {
      pending.push_back({child, slash + 1, false});
    }
  }
  return nullptr;
}

// Looks an object up by the name a client sent: the name itself, as the answers carry it
// (names may hold "/"), then its JSON spelling of a name that is not UTF-8, then the escaped
// form of the command line ("/a\/b/x").
template <class Object>
Object* FindByName(Lyr_CorrMgr& mgr, const std::string& name,
                   Object* (*findEscaped)(Lyr_CorrMgr&, const std::string&)) {
  for (const std::string& candidate : {name, NameFromJsonText(name)}) {
    if (candidate.empty()) continue;
    Object* found = FindBelow<Object>(mgr.GetTopContainer(), candidate);
    if (found) return found;
  }
  return findEscaped(mgr, name);
}

Lyr_CorrItem* ItemParam(Lyr_CorrMgr& mgr, const ApiParams& params) {
  const std::string& name = RequiredParam(params, "name");
  if (name[0] != '/' || name.back() == '/') {
    throw ApiFailure{400, "'" + name + "': not an absolute item name (like /stage/block/net)"};
  }
  Lyr_CorrItem* item = FindByName<Lyr_CorrItem>(mgr, name, FindItemByName);
  if (!item) throw ApiFailure{404, "no item " + name};
  return item;
}

Lyr_CorrContainer* ContainerParam(Lyr_CorrMgr& mgr, const ApiParams& params) {
  const std::string* given = Param(params, "container");
  std::string name = given && !given->empty() ? *given : "/";
  if (name[0] != '/') {
    throw ApiFailure{400, "'" + name + "': not an absolute container name (like /stage/block/)"};
  }
  if (name.back() != '/') name += '/';
  Lyr_CorrContainer* container = FindByName<Lyr_CorrContainer>(mgr, name, FindContainerByName);
  if (!container) throw ApiFailure{404, "no container " + name};
  return container;
}

// The items one hop from `item` on one side; walked as the lineage is, so that only existing
// items are met (the immediate queries would create the counterparts of implicit
// relationships with the create flag, in memory).
void WriteNeighbours(JsonWriter& json, const Lyr_CorrItem& item, Lyr_CorrLineage::Direction side,
                     const char* key, const char* truncatedKey) {
  Lyr_CorrLineage::Options options;
  options.direction = side;
  options.maxHops = 1;
  options.maxNodes = kMaxNeighbours + 2;  // the item, the neighbours and one to tell "more"
  const Lyr_CorrLineage::Graph graph = Lyr_CorrLineage::GetLineage(&item, options);
  const std::size_t count = graph.nodes.size() - 1;
  json.Key(key).BeginArray();
  for (std::size_t i = 1; i < graph.nodes.size() && i <= kMaxNeighbours; ++i) {
    json.String(graph.nodes[i].item->GetAbsoluteName().str());
  }
  json.EndArray().Member(truncatedKey, count > kMaxNeighbours);
}

std::string AnswerSearch(Lyr_CorrMgr& mgr, const ApiParams& params) {
  Lyr_CorrSearch::Query query;
  query.pattern = RequiredParam(params, "q");
  query.limit = CountParam(params, "limit", 20, 1, 1000);
  const bool containers = FlagParam(params, "containers");
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject();
  WriteSearchJson(json, mgr.GetTopContainer(), query, containers, true);
  json.EndObject();
  return out.str();
}

std::string AnswerItem(Lyr_CorrMgr& mgr, const ApiParams& params) {
  const Lyr_CorrItem* item = ItemParam(mgr, params);
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject();
  WriteItemAnswerMembers(json, *item);
  json.EndObject();
  return out.str();
}

std::string AnswerLineage(Lyr_CorrMgr& mgr, const ApiParams& params) {
  Lyr_CorrLineage::Options options;
  const std::string* direction = Param(params, "direction");
  if (!direction || *direction == "both") {
    options.direction = Lyr_CorrLineage::BOTH;
  } else if (*direction == "up") {
    options.direction = Lyr_CorrLineage::UP;
  } else if (*direction == "down") {
    options.direction = Lyr_CorrLineage::DOWN;
  } else {
    throw ApiFailure{400, "direction must be up, down or both, not '" + *direction + "'"};
  }
  // Any depth below the budget's reach is as good as unlimited.
  options.maxHops = CountParam(params, "depth", 1, 0, 1000000, true);
  options.maxNodes = CountParam(params, "max_nodes", 500, 1, 10000);
  const Lyr_CorrItem* item = ItemParam(mgr, params);
  std::ostringstream out;
  WriteLineageJson(WalkLineage(item, options), out);
  return out.str();
}

std::string AnswerTree(Lyr_CorrMgr& mgr, const ApiParams& params) {
  const std::size_t offset = CountParam(params, "offset", 0, 0, Lyr_CorrLineage::kNoLimit - 1);
  const std::size_t limit = CountParam(params, "limit", 200, 1, 10000);
  Lyr_CorrContainer* container = ContainerParam(mgr, params);
  const auto& children = container->GetContainers();
  const std::vector<const Lyr_CorrContainer*> containers(children.begin(), children.end());
  const auto& all = container->GetItems();
  std::vector<Lyr_CorrItem*> items;
  for (std::size_t i = offset; i < all.size() && items.size() < limit; ++i) {
    items.push_back(all[i]);
  }
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject();
  WriteListingMembers(json, *container, containers, items);
  json.Member("item_count", all.size())
      .Member("truncated", offset < all.size() && all.size() - offset > limit);
  json.EndObject();
  return out.str();
}

}  // namespace

std::string ErrorJson(const std::string& message) {
  std::ostringstream out;
  JsonWriter(out).BeginObject().Member("error", message).EndObject();
  out << "\n";
  return out.str();
}

void WriteItemAnswerMembers(JsonWriter& json, const Lyr_CorrItem& item) {
  WriteItemMembers(json, item);
  WriteNeighbours(json, item, Lyr_CorrLineage::UP, "up", "up_truncated");
  WriteNeighbours(json, item, Lyr_CorrLineage::DOWN, "down", "down_truncated");
}

ApiAnswer AnswerApi(Lyr_CorrMgr& mgr, const std::string& path, const ApiParams& params) {
  using Endpoint = std::string (*)(Lyr_CorrMgr&, const ApiParams&);
  static const std::map<std::string, Endpoint> kEndpoints = {
      {"/api/search", AnswerSearch},
      {"/api/item", AnswerItem},
      {"/api/lineage", AnswerLineage},
      {"/api/tree", AnswerTree},
  };
  ApiAnswer answer;
  try {
    auto endpoint = kEndpoints.find(path);
    if (endpoint == kEndpoints.end()) throw ApiFailure{404, "no such endpoint: " + path};
    answer.body = endpoint->second(mgr, params);
    if (answer.body.empty() || answer.body.back() != '\n') answer.body += "\n";
  } catch (const ApiFailure& failure) {
    answer.status = failure.status;
    answer.body = ErrorJson(failure.message);
  } catch (const ToolError& failure) {
    answer.status = 500;
    answer.body = ErrorJson(failure.what());
  } catch (const Fen::Exception& failure) {
    answer.status = 500;
    answer.body = ErrorJson(DescribeException(failure));
  } catch (const std::bad_alloc&) {
    answer.status = 500;
    answer.body = ErrorJson("out of memory");
  }
  return answer;
}

}  // namespace lyrcorr
