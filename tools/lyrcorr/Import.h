// The import line format (doc/lyrcorr.md): one object or relationship per line, applied to an
// open database.
//
// Importer applies lines one at a time and remembers the containers it has met, so that
// millions of lines resolve each container once: by the absolute names that lines give, and
// by parent and name for the levels in between (memory linear in the input, also for very
// deep paths). Lines longer than the line limit (kDefaultMaxLineLength unless set) fail
// with "SOURCE:LINE: ..." before more of them is read. A bad line throws ToolError
// "SOURCE:LINE: what is wrong"; the caller then drops the manager without committing. Used by
// one thread.
#ifndef LYRCORR_IMPORT_H
#define LYRCORR_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Lyr_Corr.h"

namespace lyrcorr {

// What an import created (or set) and what it skipped because the database held it already.
struct ImportCounts {
  std::size_t lines = 0;
  std::size_t containers = 0;  // created
  std::size_t items = 0;       // created
  std::size_t links = 0;       // created
  std::size_t implicitRelationships = 0;  // created
  std::size_t properties = 0;             // set to a new value
  std::size_t skippedContainers = 0;      // on container lines, existing
  std::size_t skippedItems = 0;           // on item lines, existing
  std::size_t skippedLinks = 0;           // equal to an existing relationship
  std::size_t skippedImplicitRelationships = 0;
  std::size_t skippedProperties = 0;  // already holding the value
};

class Importer {
 public:
  // The longest line read by default, in bytes without its line end (doc/lyrcorr.md).
  static constexpr std::size_t kDefaultMaxLineLength = 64u << 20;

  // `source` names the input in error messages ("-" is shown as "<stdin>"). With `strict`,
  // a prop or link line naming an item or container that does not exist (in the database or
  // made by an earlier line) is an error instead of creating it.
  Importer(Lyr_CorrMgr& mgr, std::string source, bool strict = false);
  ~Importer();

  // Applies one line (without its line end); `lineNumber` counts from 1.
  void ApplyLine(std::string_view line, std::size_t lineNumber);
  // Reads and applies every line of `input`, then Finish; `totalBytes` (0 when unknown)
  // sizes the progress bar, which is drawn on stderr only when stderr is a terminal.
  void ApplyFile(FILE* input, uint64_t totalBytes);
  void SetMaxLineLength(std::size_t bytes) { m_maxLineLength = bytes; }
  // Creates the items still held back (see m_pendingItems). Call after the last line.
  void Finish();

  // Replaces a drawn progress bar by "committing..." (cleared when the importer dies).
  void SayCommitting();

  const ImportCounts& GetCounts() const { return m_counts; }
  // True when a line has changed the database (created something or set a property).
  bool Changed() const;

 private:
  class ProgressBar;

  [[noreturn]] void Fail(const std::string& message) const;
  // Tokens of a line; `quoted` tells which were written in double quotes. At most
  // `maxTokens` tokens; the rest of the line is not looked at.
  std::vector<std::string> Tokenize(std::string_view line, std::vector<bool>& quoted,
                                    std::size_t maxTokens = SIZE_MAX) const;
  // Brings name tokens into the form the Get* functions read (see kNameForm in Import.cpp)
  // and the other tokens into their plain text.
  void PrepareTokens(std::vector<std::string>& tokens, const std::vector<bool>& quoted) const;
  Lyr_CorrContainer* GetContainer(std::string_view absoluteName);
  Lyr_CorrItem* GetItem(const std::string& absoluteName);
  Lyr_CorrObject* GetObject(const std::string& absoluteName);
  // The existing object of an absolute name (in the form above), or a failure naming it.
  Lyr_CorrContainer* FindExistingContainer(std::string_view absoluteName);
  Lyr_CorrObject* FindExistingObject(const std::string& absoluteName);

  void ApplyContainer(const std::vector<std::string>& tokens);
  void ApplyItem(const std::vector<std::string>& tokens);
  void ApplyLink(const std::vector<std::string>& tokens);
  void ApplyImplicit(const std::vector<std::string>& tokens);
  void ApplyProperty(const std::vector<std::string>& tokens);
  void ApplyRelationshipProperty(const std::vector<std::string>& tokens);
  void SetProperty(Lyr_CorrObject& object, const std::vector<std::string>& tokens,
                   std::size_t first);
  void CreatePendingItems();

  Lyr_CorrMgr& m_mgr;
  std::string m_source;
  bool m_strict;
  // Set by GetItem: whether it created the item.
  bool m_createdItem = false;
  // The relationship of the last link or implicit line (created or found equal), which a
  // relprop line sets properties on.
  Lyr_CorrObject* m_lastRelationship = nullptr;
  std::size_t m_lineNumber = 0;
  ImportCounts m_counts;
  std::unordered_map<std::string, Lyr_CorrContainer*> m_containers;
  struct ChildKey {
    Lyr_CorrContainer* parent;
    std::string name;
    bool operator==(const ChildKey& other) const {
      return parent == other.parent && name == other.name;
    }
  };
  struct ChildKeyHash {
    std::size_t operator()(const ChildKey& key) const {
      return std::hash<std::string>()(key.name) ^ std::hash<const void*>()(key.parent);
    }
  };
  std::unordered_map<ChildKey, Lyr_CorrContainer*, ChildKeyHash> m_children;
  std::size_t m_maxLineLength = kDefaultMaxLineLength;
  // The container of the previous item: consecutive lines mostly share one.
  std::string m_lastContainerName;
  Lyr_CorrContainer* m_lastContainer = nullptr;
  // Items of consecutive "item" lines, created together in name order: a container keeps
  // its items sorted, so creating them in order appends instead of inserting in the middle
  // (which made large containers filled in random order quadratic).
  struct PendingItem {
    std::string name;
    std::size_t lineNumber;
  };
  std::vector<PendingItem> m_pendingItems;
  std::unique_ptr<ProgressBar> m_progress;
};

}  // namespace lyrcorr

#endif  // LYRCORR_IMPORT_H
