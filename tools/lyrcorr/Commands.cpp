// The read-only commands: info, ls, show, the four queries, validate and dump.
#include "Commands.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "Database.h"
#include "Export.h"
#include "Text.h"

namespace lyrcorr {

namespace {

// Every live object of a pool manager, loading pools as needed (the database stays
// read-only: nothing is written back).
template <class Manager, class Visit>
void ForEachPooled(Manager& manager, Visit visit) {
  for (unsigned int index = 0; index < manager.GetNumPools(); ++index) {
    auto* pool = manager.LoadPool(index);
    if (!pool) continue;
    for (unsigned int slot = 0; slot < Lyr_CorrObjMgrTData::kSlotsPerPool; ++slot) {
      if (pool->IsInUse(slot)) visit(pool->GetPtrByOffset(slot));
    }
  }
}

template <class Manager>
std::size_t CountPooled(Manager& manager) {
  std::size_t count = 0;
  ForEachPooled(manager, [&count](const void*) { ++count; });
  return count;
}

// Depth first, children in list order; without recursion, since trees may be very deep.
void ForEachContainer(Lyr_CorrContainer* container,
                      const std::function<void(Lyr_CorrContainer*)>& visit) {
  std::vector<Lyr_CorrContainer*> pending{container};
  while (!pending.empty()) {
    Lyr_CorrContainer* c = pending.back();
    pending.pop_back();
    visit(c);
    const auto& children = c->GetContainers();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// The stream directory of a database file (doc/file-format.md), read through zlib so that a
// compressed file reads the same way as a plain one.
struct StreamEntry {
  std::string name;
  uint32_t length;
};

class GzFile {
 public:
  explicit GzFile(const std::string& path) : m_file(gzopen(path.c_str(), "rb")) {}
  ~GzFile() {
    if (m_file) gzclose(m_file);
  }
  GzFile(const GzFile&) = delete;
  GzFile& operator=(const GzFile&) = delete;
  bool ReadWord(uint32_t& value) {
    unsigned char bytes[4];
    if (!m_file || gzread(m_file, bytes, 4) != 4) return false;
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
    return true;
  }
  bool ReadString(std::string& text, uint32_t limit) {
    uint32_t length;
    if (!ReadWord(length) || length > limit) return false;
    text.resize(length);
    return length == 0 || gzread(m_file, &text[0], length) == static_cast<int>(length);
  }

 private:
  gzFile m_file;
};

std::vector<StreamEntry> ReadStreamDirectory(const std::string& path) {
  std::vector<StreamEntry> entries;
  GzFile file(path);
  std::string magic;
  uint32_t count;
  if (!file.ReadString(magic, 64) || !file.ReadWord(count)) return entries;
  for (uint32_t i = 0; i < count; ++i) {
    StreamEntry entry;
    if (!file.ReadString(entry.name, 255) || !file.ReadWord(entry.length)) break;
    entries.push_back(entry);
  }
  return entries;
}

void PrintNames(const std::vector<Lyr_CorrItem*>& items, std::ostream& out) {
  for (const Lyr_CorrItem* item : items) out << item->GetAbsoluteName() << "\n";
}

void PrintProperties(const Lyr_CorrObject& object, const char* indent, std::ostream& out) {
  for (const auto& entry : object.GetProperties()) {
    out << indent << "property " << QuoteToken(entry.first.str());
    if (entry.second.GetType() == Lyr_CorrPropertyValue::PROPERTY_STRING) {
      out << " string " << QuoteToken(entry.second.GetString().str()) << "\n";
    } else {
      out << " int " << entry.second.GetINT32() << "\n";
    }
  }
}

std::string JoinNames(const Lyr_SingleOptContainerT<const Lyr_CorrItem*>& items) {
  std::string text;
  for (const Lyr_CorrItem* item : items) text += " " + QuoteToken(item->GetAbsoluteName().str());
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
  out << "item " << QuoteToken(item.GetAbsoluteName().str()) << "\n";
  out << "container " << QuoteToken(item.GetParent()->GetAbsoluteName().str()) << "\n";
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
  out << "container " << QuoteToken(container.GetAbsoluteName().str()) << "\n";
  if (const Lyr_CorrContainer* parent = container.GetParent()) {
    out << "parent " << QuoteToken(parent->GetAbsoluteName().str()) << "\n";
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
// The absolute name grows and shrinks with the walk, so a deep tree costs the size of the
// output, not a name built from the top for every line.
void ListContainer(Lyr_CorrContainer* container, bool recursive, std::ostream& out) {
  struct Frame {
    Lyr_CorrContainer* container;
    std::size_t next;
    std::size_t nameLength;
  };
  std::string name = container->GetAbsoluteName().str();
  std::vector<Frame> stack{{container, 0, name.size()}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    name.resize(top.nameLength);
    const auto& children = top.container->GetContainers();
    if (top.next < children.size()) {
      Lyr_CorrContainer* child = children[top.next++];
      name += child->GetName().str();
      name += '/';
      out << name << "\n";
      if (recursive) stack.push_back({child, 0, name.size()});
      continue;
    }
    for (Lyr_CorrItem* item : top.container->GetItems()) {
      out << name << item->GetName() << "\n";
    }
    stack.pop_back();
  }
}

// Brings every container's item list and every pool into memory, so that validation and
// dumps see the whole database rather than what earlier work happened to load.
void LoadEverything(Lyr_CorrMgr& mgr) {
  ForEachContainer(mgr.GetTopContainer(), [](Lyr_CorrContainer* c) { c->GetItems(); });
  CountPooled(*mgr.GetDataMgr()->GetManagedExpRelMgr());
}

}  // namespace

int RunInfo(const Arguments& args, std::ostream& out) {
  const std::string& path = args.positional[0];
  auto mgr = OpenDatabase(path, OpenMode::kReadOnly);
  Lyr_CorrDataMgr* data = mgr->GetDataMgr();
  std::size_t containers = 0;
  ForEachContainer(mgr->GetTopContainer(), [&containers](Lyr_CorrContainer*) { ++containers; });
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw ToolError(path + ": cannot read its size");
  out << "file: " << path << "\n";
  out << "size: " << info.st_size << "\n";
  out << "compressed: " << (IsGzipFile(path) ? "yes" : "no") << "\n";
  out << "containers: " << containers << "\n";
  out << "items: " << CountPooled(*data->GetManagedItemMgr()) << "\n";
  out << "explicit relationships: " << CountPooled(*data->GetManagedExpRelMgr()) << "\n";
  out << "implicit relationships: " << data->GetImplicitRelationships().size() << "\n";
  out << "item pools: " << data->GetManagedItemMgr()->GetNumPools() << "\n";
  out << "relationship pools: " << data->GetManagedExpRelMgr()->GetNumPools() << "\n";
  std::vector<StreamEntry> streams = ReadStreamDirectory(path);
  out << "streams: " << streams.size() << "\n";
  for (const StreamEntry& entry : streams) {
    out << "  " << QuoteToken(entry.name) << ": " << entry.length << "\n";
  }
  return 0;
}

int RunList(const Arguments& args, std::ostream& out) {
  auto mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  std::string name = args.positional.size() > 1 ? args.positional[1] : "/";
  ListContainer(ResolveContainer(*mgr, name), args.Has("-R"), out);
  return 0;
}

int RunShow(const Arguments& args, std::ostream& out) {
  auto mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  const std::string& name = args.positional[1];
  if (!name.empty() && name.back() == '/') {
    ShowContainer(*ResolveContainer(*mgr, name), out);
  } else {
    ShowItem(*ResolveItem(*mgr, name), out);
  }
  return 0;
}

int RunSources(const Arguments& args, std::ostream& out) {
  if (args.Has("--in") && args.Has("--beneath")) {
    throw ToolError("sources takes --in or --beneath, not both", 2);
  }
  auto mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  if (args.Has("--in")) {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--in"));
    PrintNames(Lyr_CorrAlgo::FindSourcesInContainer(item, container), out);
  } else {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--beneath", "/"));
    PrintNames(Lyr_CorrAlgo::FindSourcesBeneathContainer(item, container), out);
  }
  return 0;
}

int RunDerived(const Arguments& args, std::ostream& out) {
  if (args.Has("--in") && args.Has("--beneath")) {
    throw ToolError("derived takes --in or --beneath, not both", 2);
  }
  auto mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  if (args.Has("--in")) {
    // The items derived beneath C whose parent is C itself, in the walk's order.
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--in"));
    std::vector<Lyr_CorrItem*> found = Lyr_CorrAlgo::FindDerivedBeneathContainer(item, container);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [container](const Lyr_CorrItem* derived) {
                                 return derived->GetParent() != container;
                               }),
                found.end());
    PrintNames(found, out);
  } else {
    Lyr_CorrContainer* container = ResolveContainer(*mgr, args.Get("--beneath", "/"));
    PrintNames(Lyr_CorrAlgo::FindDerivedBeneathContainer(item, container), out);
  }
  return 0;
}

int RunImmediate(const Arguments& args, std::ostream& out) {
  if (args.Has("--up") && args.Has("--down")) {
    throw ToolError("immediate takes --up or --down, not both", 2);
  }
  auto mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  Lyr_CorrItem* item = ResolveItem(*mgr, args.positional[1]);
  PrintNames(args.Has("--down") ? Lyr_CorrLineage::GetImmediateDerived(item)
                                : Lyr_CorrAlgo::GetImmediateSources(item),
             out);
  return 0;
}

int RunValidate(const Arguments& args, std::ostream& out) {
  const std::string& path = args.positional[0];
  auto mgr = OpenDatabase(path, OpenMode::kReadOnly);
  LoadEverything(*mgr);
  if (!mgr->DbgValidateState()) {
    // The check stops at the first problem it meets, often an item that a damaged
    // relationship no longer lists; every relationship reports its own damage as well.
    ForEachPooled(*mgr->GetDataMgr()->GetManagedExpRelMgr(),
                  [](const Lyr_CorrExplicitRelationship* rel) { rel->DbgValidateState(); });
    throw ToolError(path + ": validation failed (the reports above say where)");
  }
  out << path << ": valid\n";
  return 0;
}

int RunDump(const Arguments& args, std::ostream& out) {
  auto mgr = OpenDatabase(args.positional[0], OpenMode::kReadOnly);
  LoadEverything(*mgr);
  mgr->DbgDump(out, 0);
  ForEachContainer(mgr->GetTopContainer(), [&out](Lyr_CorrContainer* container) {
    container->DbgDump(out, 0);
    for (Lyr_CorrItem* item : container->GetItems()) item->DbgDump(out, 1);
  });
  for (const Lyr_CorrImplicitRelationship* rel : mgr->GetDataMgr()->GetImplicitRelationships()) {
    rel->DbgDump(out, 0);
  }
  ForEachPooled(*mgr->GetDataMgr()->GetManagedExpRelMgr(),
                [&out](const Lyr_CorrExplicitRelationship* rel) { rel->DbgDump(out, 0); });
  return 0;
}

}  // namespace lyrcorr
