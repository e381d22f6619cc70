// The library's implicit relationship: maps items between two containers by path and name.
//
// Invariants: both containers set and different; the source container lists the
// relationship as outgoing and the destination container as incoming.
#include "Lyr_CorrManagedImplicitRelationship.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lyr_CorrContainer.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrObjectContext.h"
#include "Lyr_CorrRelDataMgr.h"
#include "Lyr_CorrSource.h"
#include "Lyr_CorrStorage.h"

LYR_CORR_SOURCE_FILE("Lyr_CorrManagedImplicitRelationship");

namespace {

// Patterns use Perl syntax, and an invalid one makes boost::regex throw boost::regex_error; the
// storage constructor turns that into InvalidDatabaseFormat, while the pattern constructor lets it
// escape to the caller.
boost::regex Compile(const Fen::StringBase<char>& pattern) {
  return boost::regex(pattern.str(), boost::regex::perl);
}

// Linear search by address: true when the relationship appears anywhere in the list.
bool Lists(const std::vector<Lyr_CorrImplicitRelationship*>& list,
           const Lyr_CorrImplicitRelationship* relationship) {
  for (const Lyr_CorrImplicitRelationship* r : list) {
    if (r == relationship) return true;
  }
  return false;
}

}  // namespace

// With no pattern, names map unchanged. The record starts as the owner's shared default one until
// GetWritableObjectData's copy on write replaces it; the null checks run after the members are
// set, and a throw there destroys them again.
Lyr_CorrManagedImplicitRelationship::Lyr_CorrManagedImplicitRelationship(Lyr_CorrObjectOwner* owner,
                                                                         Lyr_CorrContainer* src,
                                                                         Lyr_CorrContainer* dst,
                                                                         bool canCreateItems,
                                                                         DIRECTION direction)
    : m_data(Lyr_CorrObjectContext::Of(owner).RelRecords()->GetDefaultRelData()),
      m_src(src),
      m_dst(dst),
      m_canCreateItems(canCreateItems),
      m_direction(direction) {
  if (!src) LYR_THROW(InvalidSrcItem);
  if (!dst) LYR_THROW(InvalidDstItem);
}

Lyr_CorrManagedImplicitRelationship::Lyr_CorrManagedImplicitRelationship(
    Lyr_CorrObjectOwner* owner, Lyr_CorrContainer* src, Lyr_CorrContainer* dst, bool canCreateItems,
    DIRECTION direction, const char* pattern, const char* format)
    : m_data(Lyr_CorrObjectContext::Of(owner).RelRecords()->GetDefaultRelData()),
      m_src(src),
      m_dst(dst),
      m_canCreateItems(canCreateItems),
      m_direction(direction),
      m_pattern(pattern),
      m_format(format) {
  // The pattern is compiled before the container checks, so a bad pattern raises
  // boost::regex_error even when a container is also null; an empty pattern leaves m_regex unset,
  // and Rewrite then returns names as they are.
  if (!m_pattern.IsEmpty()) m_regex = Compile(m_pattern);
  if (!src) LYR_THROW(InvalidSrcItem);
  if (!dst) LYR_THROW(InvalidDstItem);
}

Lyr_CorrManagedImplicitRelationship::Lyr_CorrManagedImplicitRelationship(
    Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner) {
  const char* name = storage.GetName().c_str();
  if (storage.GetContext().GetRevision(Lyr_CorrStorageData::IMPLICIT_REL_REVISION) != kRevision) {
    LYR_THROW(InvalidDatabaseFormat, name);
  }
  // The first word is the index of the shared data record; an index the data manager does not know
  // yields null and the file is rejected.
  m_data = Lyr_CorrObjectContext::Of(owner).RelRecords()->GetRelData(storage.ReadUINT32());
  if (!m_data) LYR_THROW(InvalidDatabaseFormat, name);
  // Fields are read in the order Archive writes them: record index, source and destination
  // containers, create flag, direction, then a flag followed by pattern and format only when it is
  // set.
  m_src = storage.ReadContainerPtr();
  m_dst = storage.ReadContainerPtr();
  // A relationship without both containers would crash every later mapping.
  if (!m_src || !m_dst || m_src == m_dst) LYR_THROW(InvalidDatabaseFormat, name);
  m_canCreateItems = storage.ReadBool();
  m_direction = static_cast<DIRECTION>(storage.ReadUINT32());
  // When the flag is false no strings follow, and pattern and format stay empty.
  if (storage.ReadBool()) {
    m_pattern = storage.ReadString();
    // A stored pattern that does not compile is reported as a damaged file rather than as a regex
    // error.
    try {
      if (!m_pattern.IsEmpty()) m_regex = Compile(m_pattern);
    } catch (const boost::regex_error&) {
      LYR_THROW(InvalidDatabaseFormat, name);
    }
    m_format = storage.ReadString();
  }
}

Lyr_CorrManagedImplicitRelationship::~Lyr_CorrManagedImplicitRelationship() = default;

Lyr_CorrObjectOwner* Lyr_CorrManagedImplicitRelationship::GetOwner() { return m_data->m_owner; }
const Lyr_CorrObjectOwner* Lyr_CorrManagedImplicitRelationship::GetOwner() const {
  return m_data->m_owner;
}

const Lyr_CorrObjectData* Lyr_CorrManagedImplicitRelationship::GetObjectData() const {
  return m_data.get();
}

// Copy on write, as for explicit relationships.
Lyr_CorrObjectData* Lyr_CorrManagedImplicitRelationship::GetWritableObjectData() {
  Lyr_CorrRelDataMgr* records = Lyr_CorrObjectContext::Of(m_data->m_owner).RelRecords();
  // When PrepareWrite returns false the current record cannot be written in place, so a
  // replacement is created from the name alone and m_data holds it from then on.
  if (!records->PrepareWrite(m_data)) m_data = records->CreateRelData(m_data->m_name);
  return m_data.get();
}

Fen::StringBase<char> Lyr_CorrManagedImplicitRelationship::GetName() const {
  return m_data->m_name;
}

// Null, not an empty string, signals that the relationship has no transform.
const char* Lyr_CorrManagedImplicitRelationship::GetSrcExpression() const {
  return m_pattern.IsEmpty() ? nullptr : m_pattern.c_str();
}

// Keyed on the pattern rather than the format, so a pattern with an empty format still gives a
// non-null empty string.
const char* Lyr_CorrManagedImplicitRelationship::GetDstExpression() const {
  return m_pattern.IsEmpty() ? nullptr : m_format.c_str();
}

namespace {

// Thrown by BoundedAppender past the limit, to stop the formatter at once.
struct RewriteTooLong {};

// An output iterator for regex_replace that stops a result growing past the limit.
class BoundedAppender {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit BoundedAppender(std::string* out) : m_out(out) {}
  // Dereference and both increments return the same object, so every character regex_replace
  // writes reaches operator= and is appended to the one string.
  BoundedAppender& operator*() { return *this; }
  BoundedAppender& operator++() { return *this; }
  BoundedAppender& operator++(int) { return *this; }
  // Checked before each append, so the result holds at most kMaxRewrittenName characters; the
  // first character past that throws instead of being stored.
  BoundedAppender& operator=(char c) {
    if (m_out->size() >= Lyr_CorrManagedImplicitRelationship::kMaxRewrittenName) {
      throw RewriteTooLong();
    }
    m_out->push_back(c);
    return *this;
  }

 private:
  std::string* m_out;
};

}  // namespace

// Boost gives up on matches that would take exponential time or too deep a stack (it throws
// std::runtime_error); those, and results past the length limit, fail as BadExpression with
// the pattern, carrying what went wrong as its reason.
Fen::StringBase<char> Lyr_CorrManagedImplicitRelationship::Rewrite(
    const Fen::StringBase<char>& name) const {
  // With no pattern the name passes through untouched, without any length check.
  if (m_pattern.IsEmpty()) return name;
  const std::string& text = name.str();
  // Input over the limit is refused before any matching: a name of exactly kMaxRewrittenName bytes
  // is rewritten, one byte more throws.
  if (text.size() > kMaxRewrittenName) {
    LYR_THROW_REASON("a name longer than " + std::to_string(kMaxRewrittenName) +
                         " bytes is not rewritten",
                     BadExpression, m_pattern.c_str());
  }
  std::string result;
  try {
    // format_default takes Perl-style format strings and replaces every non-overlapping match,
    // copying unmatched text through; for example pattern 'a' with format 'b' turns 'banana' into
    // 'bbnbnb'.
    boost::regex_replace(BoundedAppender(&result), text.begin(), text.end(), m_regex,
                         m_format.str(), boost::match_default | boost::format_default);
  } catch (const RewriteTooLong&) {
    LYR_THROW_REASON("the rewritten name would be longer than " +
                         std::to_string(kMaxRewrittenName) + " bytes",
                     BadExpression, m_pattern.c_str());
  } catch (const std::runtime_error& error) {
    LYR_THROW_REASON(error.what(), BadExpression, m_pattern.c_str());
  }
  return Fen::StringBase<char>(std::move(result));
}

// Finds the image of an item: the chain of containers from `from` down to the item's parent is
// replayed by name beneath `to`, then the item's rewritten name is looked up in the container
// reached, so from/a/b/x maps to to/a/b/x' with x' = Rewrite(x). Containers and the item are
// created only when create is set; *created, if given, is set to true when anything is created and
// is never reset to false.
Lyr_CorrItem* Lyr_CorrManagedImplicitRelationship::Map(const Lyr_CorrItem* item,
                                                       Lyr_CorrContainer* from,
                                                       Lyr_CorrContainer* to, bool srcSide,
                                                       bool create, bool* created) const {
  // srcSide only chooses which exception is thrown, naming the side the item came from.
  if (!item) {
    if (srcSide) LYR_THROW(InvalidSrcItem);
    LYR_THROW(InvalidDstItem);
  }
  Lyr_CorrContainer* target = to;
  const Lyr_CorrContainer* parent = item->GetParent();
  // An item directly inside `from` skips the walk and is searched in `to` itself.
  if (parent != from) {
    // The chain from the item's parent up to `from`, then walked downwards beneath `to`.
    std::vector<const Lyr_CorrContainer*> chain;
    // Climbs until `from` or the root; for an item in from/a/b the chain becomes [b, a, from],
    // parent first and `from` last.
    for (const Lyr_CorrContainer* c = parent; c; c = c->GetParent()) {
      chain.push_back(c);
      if (c == from) break;
    }
    // An empty chain (no parent) or a climb that reaches the root without meeting `from` means the
    // item lies outside the container being mapped.
    if (chain.empty() || chain.back() != from) {
      if (srcSide) LYR_THROW(InvalidSrcItem, item->GetAbsoluteName().c_str());
      LYR_THROW(InvalidDstItem, item->GetAbsoluteName().c_str());
    }
    // Dropping `from` leaves only the names to replay; reverse iteration then visits a before b.
    chain.pop_back();
    // With one container nested beneath the other, an item beneath `to` is also beneath
    // `from`; creating its image would nest the path once more beneath `to`, and a walk
    // would do so without end. Such an item is only looked up.
    if (std::find(chain.begin(), chain.end(), to) != chain.end()) create = false;
    // Without create, a missing container makes target null, which ends the loop and makes Map
    // return nullptr.
    for (auto it = chain.rbegin(); it != chain.rend() && target; ++it) {
      Fen::StringBase<char> name = (*it)->GetName();
      Lyr_CorrContainer* next = target->FindContainer(name);
      if (!next && create) {
        next = target->CreateContainer(name);
        if (created) *created = true;
      }
      target = next;
    }
  }
  if (!target) return nullptr;
  // Only the item's own name is rewritten; container names along the path are copied as they are.
  // Rewrite may throw BadExpression.
  Fen::StringBase<char> name = Rewrite(item->GetName());
  Lyr_CorrItem* result = target->FindItem(name);
  if (!result && create) {
    result = target->CreateItem(name);
    if (created) *created = true;
  }
  return result;
}

// The walk's mayCreate can only narrow the relationship's own permission, never widen it; a
// direction that forbids the requested way throws InvalidDirection before any lookup, and any
// other value allows both ways.
Lyr_CorrItem* Lyr_CorrManagedImplicitRelationship::MapInWalk(const Lyr_CorrItem* item, bool toDst,
                                                             bool mayCreate, bool* created) const {
  if (toDst && m_direction == DST_TO_SRC) LYR_THROW(InvalidDirection);
  if (!toDst && m_direction == SRC_TO_DST) LYR_THROW(InvalidDirection);
  bool create = m_canCreateItems && mayCreate;
  return toDst ? Map(item, m_src, m_dst, true, create, created)
               : Map(item, m_dst, m_src, false, create, created);
}

// Passes m_canCreateItems straight through, so a lookup outside a walk may create containers and
// the item in the destination.
Lyr_CorrItem* Lyr_CorrManagedImplicitRelationship::GetDstItem(const Lyr_CorrItem* item) {
  if (m_direction == DST_TO_SRC) LYR_THROW(InvalidDirection);
  return Map(item, m_src, m_dst, true, m_canCreateItems, nullptr);
}

const Lyr_CorrItem* Lyr_CorrManagedImplicitRelationship::GetDstItem(
    const Lyr_CorrItem* item) const {
  // The const overload reuses the non-const one, so even through a const relationship a call may
  // create items when m_canCreateItems is set.
  return const_cast<Lyr_CorrManagedImplicitRelationship*>(this)->GetDstItem(item);
}

Lyr_CorrItem* Lyr_CorrManagedImplicitRelationship::GetSrcItem(const Lyr_CorrItem* item) {
  if (m_direction == SRC_TO_DST) LYR_THROW(InvalidDirection);
  // Mirror of GetDstItem: maps from the destination container back into the source, refused only
  // when the direction is SRC_TO_DST.
  return Map(item, m_dst, m_src, false, m_canCreateItems, nullptr);
}

const Lyr_CorrItem* Lyr_CorrManagedImplicitRelationship::GetSrcItem(
    const Lyr_CorrItem* item) const {
  return const_cast<Lyr_CorrManagedImplicitRelationship*>(this)->GetSrcItem(item);
}

// The data manager gives back the shared record, takes the relationship out of its two
// containers and its own list, and destroys it.
void Lyr_CorrManagedImplicitRelationship::Delete() {
  Lyr_CorrObjectContext::Of(m_data->m_owner).RemoveImplicitRelationship(this);
}

// Writes fields in the order the storage constructor reads them; the revision stored in the
// storage context lets loading reject a record written in another layout.
void Lyr_CorrManagedImplicitRelationship::Archive(Lyr_CorrStorage& storage) const {
  storage.GetContext().SetRevision(Lyr_CorrStorageData::IMPLICIT_REL_REVISION, kRevision);
  // The shared record is stored as its index in the data manager, which the loader turns back into
  // a record with GetRelData.
  storage.WriteUINT32(Lyr_CorrObjectContext::Of(m_data->m_owner).RelRecords()->GetIndex(m_data));
  // The storage takes the managed containers' addresses, which are the most derived ones.
  storage.WriteContainerPtr(dynamic_cast<const void*>(m_src));
  storage.WriteContainerPtr(dynamic_cast<const void*>(m_dst));
  storage.WriteBool(m_canCreateItems);
  storage.WriteUINT32(m_direction);
  // Pattern and format are written only when a pattern exists; a format without a pattern is not
  // saved and comes back empty.
  bool hasTransform = !m_pattern.IsEmpty();
  storage.WriteBool(hasTransform);
  if (hasTransform) {
    storage.WriteString(m_pattern);
    storage.WriteString(m_format);
  }
}

// Checks null containers, identical containers, then each container's listing of this
// relationship, reporting only the first failure found before deferring to the base class checks.
bool Lyr_CorrManagedImplicitRelationship::DbgValidateState() const {
  if (!m_src) {
    Fen_MsgManData::debugStub("Implicit relationship contains NULL source container\n");
    return false;
  }
  if (!m_dst) {
    Fen_MsgManData::debugStub("Implicit relationship contains NULL destination container\n");
    return false;
  }
  if (m_src == m_dst) {
    Fen_MsgManData::debugStub(
        "Implicit relationship source and destination containers are "
        "identical\n");
    return false;
  }
  if (!Lists(m_src->GetOutgoingRelationships(), this)) {
    Fen_MsgManData::debugStub(
        "Relationship has container '%s' as a source but the container "
        "does not list this relationship.\n",
        m_src->GetAbsoluteName().c_str());
    return false;
  }
  if (!Lists(m_dst->GetIncomingRelationships(), this)) {
    Fen_MsgManData::debugStub(
        "Relationship has container '%s' as a destination but the "
        "container does not list this relationship.\n",
        m_dst->GetAbsoluteName().c_str());
    return false;
  }
  return Lyr_CorrImplicitRelationship::DbgValidateState();
}

// Dereferences both containers without checking them, so it relies on a state DbgValidateState
// would accept.
void Lyr_CorrManagedImplicitRelationship::DbgDump(std::ostream& os, unsigned int indent) const {
  using Lyr_CorrDbg::Println;
  Println(os, indent, "%s:", Lyr_CorrDbg::TypeName(typeid(*this)).c_str());
  Println(os, indent, "{");
  Println(os, indent + 1, "Source container:      %s", m_src->GetAbsoluteName().c_str());
  Println(os, indent + 1, "Destination container: %s", m_dst->GetAbsoluteName().c_str());
  Println(os, indent + 1, "Can create items: %s", m_canCreateItems ? "true" : "false");
  Println(os, indent + 1, "Travseral direction: %s", GetDirectionText(m_direction));
  if (!m_pattern.IsEmpty()) {
    Println(os, indent + 1, "Transforms '%s' to '%s'", m_pattern.c_str(), m_format.c_str());
  }
  // The base class state is nested one level deeper inside the braces.
  Lyr_CorrImplicitRelationship::DbgDump(os, indent + 1);
  Println(os, indent, "}");
}

// Convenience overload printing to standard error at indent 0.
void Lyr_CorrManagedImplicitRelationship::DbgDump() const { DbgDump(std::cerr, 0); }
