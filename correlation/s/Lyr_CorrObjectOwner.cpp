// The per-database context: the name repository and the shared-data managers.
#include "Lyr_CorrObjectOwner.h"

#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrRelDataMgr.h"

Lyr_CorrObjectOwner::Lyr_CorrObjectOwner() : Lyr_CorrObjectOwner(nullptr) {}

Lyr_CorrObjectOwner::Lyr_CorrObjectOwner(Lyr_CorrNameRepository* repo)
    : m_repo(repo ? repo : Lyr_CorrNameRepository::GetDefaultRepository()),
      m_itemDataMgr(new Lyr_CorrItemDataMgr(this)),
      m_relDataMgr(new Lyr_CorrRelDataMgr(this)) {}

Lyr_CorrObjectOwner::~Lyr_CorrObjectOwner() = default;
