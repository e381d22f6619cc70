// Lyr_CorrManagedImplicitRelationship: the library's implicit relationship.
//
// An ordinary heap object listed by the data manager and by its two containers; owned by the
// data manager. Its archive record stands in the "irels" stream.
#ifndef LYR_CORR_MANAGED_IMPLICIT_RELATIONSHIP_H
#define LYR_CORR_MANAGED_IMPLICIT_RELATIONSHIP_H

#include <boost/regex.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>

#include "Lyr_CorrImplicitRelationship.h"

class Lyr_CorrObjectOwner;
class Lyr_CorrRelData;
class Lyr_CorrStorage;

class Lyr_CorrManagedImplicitRelationship : public Lyr_CorrImplicitRelationship {
 public:
  static constexpr unsigned int kRevision = 1;
  // The longest name, in bytes, that a name rewrite takes or produces (real net names stay
  // far below). A mapping past it, or one that Boost.Regex gives up on as too complex, throws
  // BadExpression with the pattern; Lyr_CorrErrorReason::Of(error) says which happened.
  static constexpr std::size_t kMaxRewrittenName = 65536;

  // Without a name rewrite. Throw InvalidSrcItem / InvalidDstItem for a null container.
  Lyr_CorrManagedImplicitRelationship(Lyr_CorrObjectOwner* owner, Lyr_CorrContainer* src,
                                      Lyr_CorrContainer* dst, bool canCreateItems,
                                      DIRECTION direction);
  // With a rewrite: `pattern` compiled case-sensitively; a pattern that does not compile
  // throws boost::regex_error.
  Lyr_CorrManagedImplicitRelationship(Lyr_CorrObjectOwner* owner, Lyr_CorrContainer* src,
                                      Lyr_CorrContainer* dst, bool canCreateItems,
                                      DIRECTION direction, const char* pattern, const char* format);
  Lyr_CorrManagedImplicitRelationship(Lyr_CorrStorage& storage, Lyr_CorrObjectOwner* owner);
  ~Lyr_CorrManagedImplicitRelationship() override;

  const Lyr_CorrObjectData* GetObjectData() const override;
  Lyr_CorrObjectData* GetWritableObjectData() override;
  Fen::StringBase<char> GetName() const override;
  bool DbgValidateState() const override;
  void DbgDump(std::ostream& os, unsigned int indent) const override;
  void DbgDump() const override;

  const Lyr_CorrContainer* GetSrcContainer() const override { return m_src; }
  Lyr_CorrContainer* GetSrcContainer() override { return m_src; }
  const Lyr_CorrContainer* GetDstContainer() const override { return m_dst; }
  Lyr_CorrContainer* GetDstContainer() override { return m_dst; }
  bool CanCreateItems() const override { return m_canCreateItems; }
  const Lyr_CorrItem* GetSrcItem(const Lyr_CorrItem* item) const override;
  Lyr_CorrItem* GetSrcItem(const Lyr_CorrItem* item) override;
  const Lyr_CorrItem* GetDstItem(const Lyr_CorrItem* item) const override;
  Lyr_CorrItem* GetDstItem(const Lyr_CorrItem* item) override;
  DIRECTION GetDirection() const override { return m_direction; }
  const char* GetSrcExpression() const override;
  const char* GetDstExpression() const override;
  void Delete() override;

  Lyr_CorrObjectOwner* GetOwner();
  const Lyr_CorrObjectOwner* GetOwner() const;
  void Archive(Lyr_CorrStorage& storage) const;
  const boost::shared_ptr<Lyr_CorrRelData>& GetRelData() const { return m_data; }

  // The mapping of a tracing walk: GetDstItem (toDst) or GetSrcItem, creating what is missing
  // only when the relationship can create items and `mayCreate` holds; sets `*created` when
  // it created a container or an item.
  Lyr_CorrItem* MapInWalk(const Lyr_CorrItem* item, bool toDst, bool mayCreate,
                          bool* created) const;

 private:
  // Maps `item` from beneath `from` to beneath `to`, creating missing containers and the item
  // when `create` holds; the wrappers differ in direction check and exception class only.
  Lyr_CorrItem* Map(const Lyr_CorrItem* item, Lyr_CorrContainer* from, Lyr_CorrContainer* to,
                    bool srcSide, bool create, bool* created) const;
  Fen::StringBase<char> Rewrite(const Fen::StringBase<char>& name) const;

  boost::shared_ptr<Lyr_CorrRelData> m_data;
  Lyr_CorrContainer* m_src;
  Lyr_CorrContainer* m_dst;
  bool m_canCreateItems;
  DIRECTION m_direction;
  Fen::StringBase<char> m_pattern;
  boost::regex m_regex;
  Fen::StringBase<char> m_format;
};

#endif  // LYR_CORR_MANAGED_IMPLICIT_RELATIONSHIP_H
