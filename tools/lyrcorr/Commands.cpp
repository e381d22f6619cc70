// The read-only commands: info, ls, show, the four queries, validate and dump.
#include "Commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "Answers.h"
#include "Database.h"
#include "Export.h"
#include "JsonWriter.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// Depth first, children in list order; without recursion, since trees may be very deep.
void ForEachContainer(Lyr_CorrContainer* container,
                      const std::function<void(Lyr_CorrContainer*)>& visit) {
  // Children are pushed in reverse so the first child is popped first. With children A, B, C the
  // stack holds C, B, A and A's whole subtree is visited before B. The start container is visited
  // too.
  std::vector<Lyr_CorrContainer*> pending{container};
  while (!pending.empty()) {
    Lyr_CorrContainer* c = pending.back();
    pending.pop_back();
    visit(c);
    const auto& children = c->GetContainers();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void PrintNames(const std::vector<Lyr_CorrItem*>& items, std::ostream& out) {
  // Text answers use escaped paths, while WriteNames writes the plain absolute names as JSON
  // strings.
  for (const Lyr_CorrItem* item : items) out << EscapedPath(item) << "\n";
}

void WriteNames(JsonWriter& json, const std::vector<Lyr_CorrItem*>& items) {
  json.BeginArray();
  for (const Lyr_CorrItem* item : items) json.String(item->GetAbsoluteName().str());
  json.EndArray();
}

// The answer of a query: names one per line, or {"item": ..., KEY: [...], ...}.
void PrintQuery(const Arguments& args, const Lyr_CorrItem* item, const char* key,
                const std::vector<Lyr_CorrItem*>& items, std::ostream& out,
                const char* scopeKey = nullptr, const Lyr_CorrContainer* scope = nullptr) {
  // scopeKey and scope go together: when scopeKey is given, scope must be non-null, as it is
  // dereferenced.
  if (!args.Has("--json")) {
    PrintNames(items, out);
    return;
  }
  JsonWriter json(out);
  json.BeginObject().Member("item", item->GetAbsoluteName().str());
  if (scopeKey) json.Member(scopeKey, scope->GetAbsoluteName().str());
  json.Key(key);
  WriteNames(json, items);
  json.EndObject();
  out << "\n";
}

void PrintProperties(const Lyr_CorrObject& object, const char* indent, std::ostream& out) {
  for (const auto& entry : object.GetProperties()) {
    out << indent << "property " << QuoteToken(entry.first.str());
    // Any value that is not a string is printed as an int.
    if (entry.second.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING) {
      out << " string " << QuoteToken(entry.second.GetString().str()) << "\n";
    } else {
      out << " int " << entry.second.GetINT32() << "\n";
    }
  }
}

std::string JoinNames(const Lyr_SingleOptContainerT<const Lyr_CorrItem*>& items) {
  std::string text;
  // Each name gets a leading space, so a relationship prints as "incoming link A B -> C"; an empty
  // side prints nothing.
  for (const Lyr_CorrItem* item : items) text += " " + PathToken(EscapedPath(item));
  return text;
}

void PrintExplicit(const char* label, const Lyr_CorrExplicitRelationship& rel, std::ostream& out) {
  out << label << " link" << JoinNames(rel.GetSrcItems()) << " ->" << JoinNames(rel.GetDstItems())
      << "\n";
  PrintProperties(rel, "  ", out);
}

void PrintImplicit(const char* label, const Lyr_CorrImplicitRelationship& rel, std::ostream& out) {
  out << label << " " << DescribeImplicit(rel) << "\n";
  PrintProperties(rel, "  ", out);
}

void ShowItem(const Lyr_CorrItem& item, std::ostream& out) {
  out << "item " << PathToken(EscapedPath(&item)) << "\n";
  out << "container " << PathToken(EscapedPath(item.GetParent())) << "\n";
  PrintProperties(item, "", out);
  for (const Lyr_CorrExplicitRelationship* rel : item.GetIncomingRelationships()) {
    PrintExplicit("incoming", *rel, out);
  }
  for (const Lyr_CorrExplicitRelationship* rel : item.GetOutgoingRelationships()) {
    PrintExplicit("outgoing", *rel, out);
  }
  // Without explicit relationships the queries fall back on the implicit relationships of the
  // nearest container that has any; show which ones they would follow.
  for (bool upstream : {true, false}) {
    auto explicitOnes =
        upstream ? item.GetIncomingRelationships() : item.GetOutgoingRelationships();
    if (!explicitOnes.empty()) continue;
    for (const Lyr_CorrRelationship* rel : RelationshipsToFollow(&item, upstream)) {
      auto* implicit = dynamic_cast<const Lyr_CorrImplicitRelationship*>(rel);
      if (implicit) {
        out << (upstream ? "upstream via " : "downstream via ") << DescribeImplicit(*implicit)
            << "\n";
      }
    }
  }
}

void ShowContainer(const Lyr_CorrContainer& container, std::ostream& out) {
  out << "container " << PathToken(EscapedPath(&container)) << "\n";
  // The top container has no parent, so its listing has no parent line.
  if (const Lyr_CorrContainer* parent = container.GetParent()) {
    out << "parent " << PathToken(EscapedPath(parent)) << "\n";
  }
  out << "containers " << container.GetContainers().size() << "\n";
  out << "items " << container.GetItems().size() << "\n";
  PrintProperties(container, "", out);
  for (const Lyr_CorrImplicitRelationship* rel : container.GetIncomingRelationships()) {
    PrintImplicit("incoming", *rel, out);
  }
  for (const Lyr_CorrImplicitRelationship* rel : container.GetOutgoingRelationships()) {
    PrintImplicit("outgoing", *rel, out);
  }
}

// A container's children, each followed by its own listing when recursive, then its items.
// Without recursion, since trees may be very deep; the escaped name grows and shrinks with
// the walk, so that a line costs its own length.
void ListContainer(Lyr_CorrContainer* container, bool recursive, std::ostream& out) {
  // `next` is the index of the next child to print; `nameLength` is the length of this container's
  // escaped path within `name`.
  struct Frame {
    Lyr_CorrContainer* container;
    std::size_t next;
    std::size_t nameLength;
  };
  std::string name = EscapedPath(container);
  std::vector<Frame> stack{{container, 0, name.size()}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    // Cuts `name` back to this container's path after a deeper frame has made it longer.
    name.resize(top.nameLength);
    const auto& children = top.container->GetContainers();
    if (top.next < children.size()) {
      Lyr_CorrContainer* child = children[top.next++];
      name += EscapeName(child->GetName().str());
      name += '/';
      out << name << "\n";
      // When recursive, the child's own listing follows directly, before its next sibling. Items
      // come only after all children, so listing /a/ with child b/ prints /a/b/, b's contents,
      // then /a/'s items.
      if (recursive) stack.push_back({child, 0, name.size()});
      continue;
    }
    for (Lyr_CorrItem* item : top.container->GetItems()) {
      out << name << EscapeName(item->GetName().str()) << "\n";
    }
    stack.pop_back();
  }
}

// What ListContainer prints, in its order; without recursion (see ListContainer).
void CollectListing(Lyr_CorrContainer* container, bool recursive,
                    std::vector<const Lyr_CorrContainer*>& containers,
                    std::vector<Lyr_CorrItem*>& items) {
  struct Frame {
    Lyr_CorrContainer* container;
    std::size_t next;
  };
  // Gives the same order as ListContainer, without the starting container itself among
  // `containers`.
  std::vector<Frame> stack{{container, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto& children = top.container->GetContainers();
    if (top.next < children.size()) {
      Lyr_CorrContainer* child = children[top.next++];
      containers.push_back(child);
      if (recursive) stack.push_back({child, 0});
      continue;
    }
    for (Lyr_CorrItem* item : top.container->GetItems()) items.push_back(item);
    stack.pop_back();
  }
}

// Counts the items of `container` and of every container beneath it, at any depth.
std::size_t CountItemsBeneath(Lyr_CorrContainer* container) {
  std::size_t count = 0;
  ForEachContainer(container, [&count](Lyr_CorrContainer* c) { count += c->GetItems().size(); });
  return count;
}

// Brings every container's item list and every pool into memory, so that validation and
// dumps see the whole database rather than what earlier work happened to load.
void LoadEverything(Lyr_CorrMgr& mgr) {
  // GetItems is called only for its effect of loading the list; the result is discarded.
  ForEachContainer(mgr.GetTopContainer(), [](Lyr_CorrContainer* c) { c->GetItems(); });
  // The empty visitor is there only to make the inventory walk through every pool.
  Lyr_CorrInventory::ForEachExplicitRelationship(mgr, [](Lyr_CorrExplicitRelationship*) {});
}

}  // namespace

std::shared_ptr<Lyr_CorrMgr> OpenForReading(const Arguments& args) {
  // Batch keeps ownership of its manager; the deleter does nothing, so the shared_ptr never
  // destroys it.
  if (args.openDatabase)
    return std::shared_ptr<Lyr_CorrMgr>(args.openDatabase, [](Lyr_CorrMgr*) {});
  return OpenDatabase(args.positional[0], OpenMode::kReadOnly);
}

int RunInfo(const Arguments& args, std::ostream& out) {
  const std::string& path = args.positional[0];
  auto mgr = OpenForReading(args);
  std::size_t containers = 0;
  // The count includes the top container itself.
  ForEachContainer(mgr->GetTopContainer(), [&containers](Lyr_CorrContainer*) { ++containers; });
  struct stat info {};
  // The size comes from the file at positional[0]; under batch that is the name batch inserted,
  // possibly with "./" added.
  if (stat(path.c_str(), &info) != 0) throw ToolError(path + ": cannot read its size");
  bool compressed = IsGzipFile(path);
  const Lyr_CorrInventory::Counts counts = Lyr_CorrInventory::Count(*mgr);
  std::vector<std::pair<Lyr_CorrContainer*, std::size_t>> topLevel;
  for (Lyr_CorrContainer* child : mgr->GetTopContainer()->GetContainers()) {
    // Each entry counts every item at any depth beneath that top-level child, not only its own
    // items.
    topLevel.emplace_back(child, CountItemsBeneath(child));
  }
  std::vector<Lyr_CorrInventory::StreamInfo> streams;
  // Streams are gathered only when asked for, and appear in either format only then.
  if (args.Has("--streams")) streams = Lyr_CorrInventory::GetStreams(*mgr);
  if (args.Has("--json")) {
    JsonWriter json(out);
    json.BeginObject()
        .Member("file", path)
        .Member("size", static_cast<long long>(info.st_size))
        .Member("compressed", compressed)
        .Member("containers", containers)
        .Member("items", counts.items)
        .Member("explicit_relationships", counts.explicitRelationships)
        .Member("implicit_relationships", counts.implicitRelationships)
        .Member("item_pools", counts.itemPools)
        .Member("relationship_pools", counts.relationshipPools)
        .Member("items_in_top_level_containers", mgr->GetTopContainer()->GetItems().size())
        .Key("top_level")
        .BeginArray();
    for (const auto& entry : topLevel) {
      json.BeginObject()
          .Member("container", entry.first->GetAbsoluteName().str())
          .Member("items", entry.second)
          .EndObject();
    }
    json.EndArray();
    if (args.Has("--streams")) {
      json.Key("streams").BeginArray();
      for (const Lyr_CorrInventory::StreamInfo& stream : streams) {
        json.BeginObject().Member("name", stream.name).Member("size", stream.size).EndObject();
      }
      json.EndArray();
    }
    json.EndObject();
    out << "\n";
    return 0;
  }
  out << "file: " << path << "\n";
  out << "size: " << info.st_size << "\n";
  out << "compressed: " << (compressed ? "yes" : "no") << "\n";
  out << "containers: " << containers << "\n";
  out << "items: " << counts.items << "\n";
  out << "explicit relationships: " << counts.explicitRelationships << "\n";
  out << "implicit relationships: " << counts.implicitRelationships << "\n";
  out << "item pools: " << counts.itemPools << "\n";
  out << "relationship pools: " << counts.relationshipPools << "\n";
  out << "items beneath each top-level container:\n";
  for (const auto& entry : topLevel) {
    out << "  " << PathToken(EscapedPath(entry.first)) << " " << entry.second << "\n";
  }
  if (std::size_t direct = mgr->GetTopContainer()->GetItems().size()) {
    out << "  / " << direct << " (items of the top container itself)\n";
  }
  if (args.Has("--streams")) {
    out << "streams: " << streams.size() << "\n";
    for (const Lyr_CorrInventory::StreamInfo& stream : streams) {
      out << "  " << QuoteToken(stream.name) << ": " << stream.size << "\n";
    }
  }
  return 0;
}

int RunList(const Arguments& args, std::ostream& out) {
  auto mgr = OpenForReading(args);
  // Without a container argument the listing starts at the top, "/".
  std::string name = args.positional.size() > 1 ? args.positional[1] : "/";
  Lyr_CorrContainer* container = ResolveContainer(*mgr, name);
  if (!args.Has("--json")) {
    ListContainer(container, args.Has("-R"), out);
    return 0;
  }
  std::vector<const Lyr_CorrContainer*> containers;
  std::vector<Lyr_CorrItem*> items;
  // JSON mode collects the same containers and items, in the same order the text listing would
  // print.
  CollectListing(container, args.Has("-R"), containers, items);
  JsonWriter json(out);
  json.BeginObject();
  WriteListingMembers(json, *container, containers, items);
  json.EndObject();
  out << "\n";
  return 0;
}

int RunShow(const Arguments& args, std::ostream& out) {
  auto mgr = OpenForReading(args);
  const std::string& name = args.positional[1];
  bool json = args.Has("--json");
  // A name ending in '/' is treated as a container; any other name is treated as an item.
  if (!name.empty() && name.back() == '/') {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, name);
    json ? WriteContainerJson(*container, out) : ShowContainer(*container, out);
  } else {
    Lyr_CorrItem* item = ResolveItem(*mgr, name);
    json ? WriteItemJson(*item, out) : ShowItem(*item, out);
  }
  return 0;
}

int RunSources(const Arguments& args, std::ostream& out) {
  // The two scopes exclude each other; with neither given, the search runs beneath "/".
  if (args.Has("--in") && args.Has("--beneath")) {
    throw ToolError("sources takes --in or --beneath, not both", 2);
  }
  auto mgr = OpenForReading(args);
  Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  if (args.Has("--in")) {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--in"));
    PrintQuery(args, item, "sources", Lyr_CorrAlgo::FindSourcesInContainer(item, container), out,
               "in", container);
  } else {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--beneath", "/"));
    PrintQuery(args, item, "sources", Lyr_CorrAlgo::FindSourcesBeneathContainer(item, container),
               out, "beneath", container);
  }
  return 0;
}

int RunDerived(const Arguments& args, std::ostream& out) {
  if (args.Has("--in") && args.Has("--beneath")) {
    throw ToolError("derived takes --in or --beneath, not both", 2);
  }
  auto mgr = OpenForReading(args);
  Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  if (args.Has("--in")) {
    // The items derived beneath C whose parent is C itself, in the walk's order.
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--in"));
    // --in has no query of its own: it runs the beneath search on the same container, then keeps
    // only the items whose parent is that container.
    std::vector<Lyr_CorrItem*> found = Lyr_CorrAlgo::FindDerivedBeneathContainer(item, container);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [container](const Lyr_CorrItem* derived) {
                                 return derived->GetParent() != container;
                               }),
                found.end());
    PrintQuery(args, item, "derived", found, out, "in", container);
  } else {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--beneath", "/"));
    PrintQuery(args, item, "derived", Lyr_CorrAlgo::FindDerivedBeneathContainer(item, container),
               out, "beneath", container);
  }
  return 0;
}

int RunImmediate(const Arguments& args, std::ostream& out) {
  if (args.Has("--up") && args.Has("--down")) {
    throw ToolError("immediate takes --up or --down, not both", 2);
  }
  auto mgr = OpenForReading(args);
  Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  // Without --down (or with --up) the answer is the immediate sources.
  if (args.Has("--down")) {
    PrintQuery(args, item, "derived", Lyr_CorrLineage::GetImmediateDerived(item), out);
  } else {
    PrintQuery(args, item, "sources", Lyr_CorrAlgo::GetImmediateSources(item), out);
  }
  return 0;
}

int RunValidate(const Arguments& args, std::ostream& out) {
  const std::string& path = args.positional[0];
  auto mgr = OpenForReading(args);
  // Loading first lets the check cover the whole file rather than what the earlier batch lines
  // happened to load.
  LoadEverything(*mgr);
  bool valid = mgr->DbgValidateState();
  if (!valid) {
    // The check stops at the first problem it meets, often an item that a damaged
    // relationship no longer lists; every relationship reports its own damage as well.
    Lyr_CorrInventory::ForEachExplicitRelationship(
        *mgr, [](const Lyr_CorrExplicitRelationship* rel) { rel->DbgValidateState(); });
  }
  // The JSON answer is written before the throw, so a failed run still prints {"valid": false}
  // before the error.
  if (args.Has("--json")) {
    JsonWriter(out).BeginObject().Member("file", path).Member("valid", valid).EndObject();
    out << "\n";
  }
  if (!valid) throw ToolError(path + ": validation failed (the reports above say where)");
  // The text confirmation is printed only on success; a failure ends in the ToolError above.
  if (!args.Has("--json")) out << path << ": valid\n";
  return 0;
}

int RunDump(const Arguments& args, std::ostream& out) {
  auto mgr = OpenForReading(args);
  LoadEverything(*mgr);
  mgr->DbgDump(out, 0);
  // The dump order is the manager, then each container in depth-first order with its items
  // indented one level, then the implicit relationships, then the explicit ones.
  ForEachContainer(mgr->GetTopContainer(), [&out](Lyr_CorrContainer* container) {
    container->DbgDump(out, 0);
    for (Lyr_CorrItem* item : container->GetItems()) item->DbgDump(out, 1);
  });
  for (const Lyr_CorrImplicitRelationship* rel :
       Lyr_CorrInventory::GetImplicitRelationships(*mgr)) {
    rel->DbgDump(out, 0);
  }
  Lyr_CorrInventory::ForEachExplicitRelationship(
      *mgr, [&out](const Lyr_CorrExplicitRelationship* rel) { rel->DbgDump(out, 0); });
  return 0;
}

}  // namespace lyrcorr
