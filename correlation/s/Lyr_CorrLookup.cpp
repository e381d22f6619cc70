// Containers and items by absolute name.
#include "Lyr_CorrLookup.h"

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrMgr.h"

namespace Lyr_CorrLookup {

namespace {

// The segment of `path` from `pos` up to the next "/"; false when there is no further "/".
bool NextSegment(const std::string& path, std::size_t& pos, std::string& segment) {
  // For "/a/b/" with pos 1, the slash at index 2 gives segment "a" and moves pos to 3, just past
  // that slash.
  std::size_t slash = path.find('/', pos);
  if (slash == std::string::npos) return false;
  segment.assign(path, pos, slash - pos);
  pos = slash + 1;
  return true;
}

const Lyr_CorrContainer* ContainerAt(const Lyr_CorrContainer* top, const std::string& path) {
  // A container path must start and end with "/". "/" alone finds no segment and yields the top
  // container.
  if (path.empty() || path.front() != '/' || path.back() != '/') return nullptr;
  // Rejecting "//" keeps empty segments away from FindContainer.
  if (path.find("//") != std::string::npos) return nullptr;
  const Lyr_CorrContainer* container = top;
  std::size_t pos = 1;
  std::string segment;
  // The walk stops with null as soon as a segment names no child container.
  while (container && NextSegment(path, pos, segment)) {
    container = container->FindContainer(segment);
  }
  return container;
}

const Lyr_CorrItem* ItemAt(const Lyr_CorrContainer* top, const std::string& path) {
  // An item path must not end with "/".
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return nullptr;
  const Lyr_CorrContainer* container = top;
  std::size_t pos = 1;
  std::string segment;
  while (container) {
    // The rest of the path is first tried whole as an item name. At the top, "/a/b" looks for item
    // "a/b", then enters container "a" and looks for "b".
    if (const Lyr_CorrItem* item = container->FindItem(path.substr(pos))) return item;
    // Running out of slashes, or meeting an empty segment, ends the search with null.
    if (!NextSegment(path, pos, segment) || segment.empty()) return nullptr;
    container = container->FindContainer(segment);
  }
  return nullptr;
}

}  // namespace

const Lyr_CorrContainer* FindContainer(const Lyr_CorrMgr& mgr, const std::string& path) {
  return ContainerAt(mgr.GetTopContainer(), path);
}

Lyr_CorrContainer* FindContainer(Lyr_CorrMgr& mgr, const std::string& path) {
  // The manager hands out its containers for writing; the walk itself only reads.
  return const_cast<Lyr_CorrContainer*>(ContainerAt(mgr.GetTopContainer(), path));
}

const Lyr_CorrItem* FindItem(const Lyr_CorrMgr& mgr, const std::string& path) {
  return ItemAt(mgr.GetTopContainer(), path);
}

Lyr_CorrItem* FindItem(Lyr_CorrMgr& mgr, const std::string& path) {
  return const_cast<Lyr_CorrItem*>(ItemAt(mgr.GetTopContainer(), path));
}

}  // namespace Lyr_CorrLookup
