// Searching containers and items by wildcard pattern.
//
// The walk goes down the container tree in name order, carrying the pattern's match state
// over each container's absolute name; a container whose state is dead is not entered. At
// each container the items and the child containers are merged by name, so that the objects
// are met in the byte-wise order of their absolute names and a limit keeps the first ones.
#include "Lyr_CorrSearch.h"

#include <algorithm>

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrNamePattern.h"
#include "Lyr_CorrNameRepo_Basic.h"
#include "Lyr_CorrObject.h"
#include "Lyr_CorrObjectOwner.h"

namespace Lyr_CorrSearch {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// True when the item lists of `container`'s manager are sorted byte-wise by name, as the
// basic name repository orders them; a client's repository may order them otherwise.
bool ItemListsByteOrdered(const Lyr_CorrContainer* container) {
  auto* managed = dynamic_cast<const Lyr_CorrManagedContainer*>(container);
  if (!managed || !managed->GetOwner()) return false;
  return dynamic_cast<const Lyr_CorrNameRepo_Basic*>(managed->GetOwner()->GetNameRepo()) != nullptr;
}

class Searcher {
 public:
  Searcher(const Lyr_CorrContainer* root, const Query& query, bool containers)
      : m_root(root),
        m_rootName(root->GetAbsoluteName().str()),
        m_pattern(!query.pattern.empty() && query.pattern[0] == '/'
                      ? query.pattern
                      : Lyr_CorrNamePattern::Escape(m_rootName) + query.pattern),
        m_query(query),
        m_property(query.property),
        m_containers(containers),
        m_byteOrdered(ItemListsByteOrdered(root)) {}

  // The objects found, with their absolute names, in name order.
  std::vector<std::pair<std::string, const void*>> Run() {
    if (m_query.limit == 0) return {};
    Lyr_CorrNamePattern::State state = m_pattern.Start();
    m_pattern.Feed(state, m_rootName);
    if (m_pattern.IsAlive(state)) Visit(m_root, m_rootName, state);
    // The walk meets objects in name order except where an item's own name holds a "/".
    std::sort(m_found.begin(), m_found.end());
    return std::move(m_found);
  }

 private:
  struct Child {
    std::string key;  // name + "/", the order of the child's subtree among its siblings
    const Lyr_CorrContainer* container;
    Lyr_CorrNamePattern::State state;
  };
  struct Entry {
    std::string name;
    const Lyr_CorrItem* item;
  };

  bool Done() const { return m_found.size() >= m_query.limit; }

  bool PassesFilter(const Lyr_CorrObject& object) const {
    if (m_query.property.empty()) return true;
    const Lyr_CorrPropertyMap& properties = object.GetProperties();
    auto found = properties.find(m_property);
    if (found == properties.end()) return false;
    if (!m_query.matchInt && !m_query.matchString) return true;
    const Lyr_CorrPropertyValue& value = found->second;
    if (value.GetType() == Lyr_CorrPropertyValue::PROPERTY_INT32) {
      return m_query.matchInt && value.GetINT32() == m_query.intValue;
    }
    return m_query.matchString && value.GetString().str() == m_query.stringValue;
  }

  // The child containers a matching name can lie in, sorted by key.
  std::vector<Child> Children(const Lyr_CorrContainer* container,
                              const Lyr_CorrNamePattern::State& state,
                              const std::string& literal) const {
    std::vector<Child> children;
    auto consider = [&](const Lyr_CorrContainer* child) {
      Child entry{child->GetName().str() + "/", child, state};
      if (!StartsWith(entry.key, literal) && !StartsWith(literal, entry.key)) return;
      m_pattern.Feed(entry.state, entry.key);
      if (m_pattern.IsAlive(entry.state)) children.push_back(std::move(entry));
    };
    std::size_t slash = literal.find('/');
    if (slash != std::string::npos) {
      // The pattern names the one child to enter.
      if (const Lyr_CorrContainer* child = container->FindContainer(literal.substr(0, slash))) {
        consider(child);
      }
    } else {
      for (const Lyr_CorrContainer* child : container->GetContainers()) consider(child);
      std::sort(children.begin(), children.end(),
                [](const Child& a, const Child& b) { return a.key < b.key; });
    }
    return children;
  }

  // The items whose names begin with `literal`, sorted by name.
  std::vector<Entry> Items(const Lyr_CorrContainer* container, const std::string& literal) const {
    const std::vector<Lyr_CorrItem*>& items = container->GetItems();
    std::vector<Entry> entries;
    if (m_byteOrdered) {
      auto first = items.begin();
      if (!literal.empty()) {
        first = std::lower_bound(items.begin(), items.end(), literal,
                                 [](const Lyr_CorrItem* item, const std::string& text) {
                                   return item->GetName().str() < text;
                                 });
      }
      for (auto it = first; it != items.end(); ++it) {
        std::string name = (*it)->GetName().str();
        if (!StartsWith(name, literal)) break;
        entries.push_back(Entry{std::move(name), *it});
      }
    } else {
      for (const Lyr_CorrItem* item : items) {
        std::string name = item->GetName().str();
        if (StartsWith(name, literal)) entries.push_back(Entry{std::move(name), item});
      }
      std::sort(entries.begin(), entries.end(),
                [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
    return entries;
  }

  void VisitItem(const Entry& entry, const std::string& containerName,
                 const Lyr_CorrNamePattern::State& state) {
    m_itemState = state;
    m_pattern.Feed(m_itemState, entry.name);
    if (m_pattern.Accepts(m_itemState) && PassesFilter(*entry.item)) {
      m_found.emplace_back(containerName + entry.name, entry.item);
    }
  }

  void VisitChild(const Child& child, const std::string& containerName) {
    std::string name = containerName + child.key;
    if (m_containers && m_pattern.Accepts(child.state) && PassesFilter(*child.container)) {
      m_found.emplace_back(name, child.container);
    }
    if (!Done()) Visit(child.container, name, child.state);
  }

  void Visit(const Lyr_CorrContainer* container, const std::string& name,
             const Lyr_CorrNamePattern::State& state) {
    std::string literal = m_pattern.LiteralAfter(state);
    std::vector<Child> children = Children(container, state, literal);
    std::vector<Entry> items;
    if (!m_containers) items = Items(container, literal);
    std::size_t i = 0, c = 0;
    while (!Done() && (i < items.size() || c < children.size())) {
      if (c == children.size() || (i < items.size() && items[i].name < children[c].key)) {
        VisitItem(items[i++], name, state);
      } else {
        VisitChild(children[c++], name);
      }
    }
  }

  const Lyr_CorrContainer* m_root;
  std::string m_rootName;
  Lyr_CorrNamePattern m_pattern;
  const Query& m_query;
  Fen::StringBase<char> m_property;
  bool m_containers;
  bool m_byteOrdered;
  Lyr_CorrNamePattern::State m_itemState;  // reused for every item
  std::vector<std::pair<std::string, const void*>> m_found;
};

template <class T>
std::vector<T*> Found(const Lyr_CorrContainer* beneath, const Query& query, bool containers) {
  std::vector<T*> result;
  if (!beneath) return result;
  auto found = Searcher(beneath, query, containers).Run();
  result.reserve(found.size());
  for (const auto& entry : found)
    result.push_back(static_cast<T*>(const_cast<void*>(entry.second)));
  return result;
}

}  // namespace

std::vector<const Lyr_CorrItem*> FindItems(const Lyr_CorrContainer* beneath, const Query& query) {
  return Found<const Lyr_CorrItem>(beneath, query, false);
}

std::vector<Lyr_CorrItem*> FindItems(Lyr_CorrContainer* beneath, const Query& query) {
  return Found<Lyr_CorrItem>(beneath, query, false);
}

std::vector<const Lyr_CorrContainer*> FindContainers(const Lyr_CorrContainer* beneath,
                                                     const Query& query) {
  return Found<const Lyr_CorrContainer>(beneath, query, true);
}

std::vector<Lyr_CorrContainer*> FindContainers(Lyr_CorrContainer* beneath, const Query& query) {
  return Found<Lyr_CorrContainer>(beneath, query, true);
}

}  // namespace Lyr_CorrSearch
