// libLyr_Corr: what a client program of the correlation library uses, and the platform types
// it needs. Include this header and link the CMake target Lyr_Corr.
//
// It brings the manager, the object interfaces (containers, items, explicit and implicit
// relationships) with their properties, the exceptions and their causes, the deletion events,
// the queries (Lyr_CorrAlgo, lineage, search, lookup by name, walk rules), the name
// repositories a client may hand to a manager, the databases a client may construct itself, and the
// inventory of a database (its streams, counts and relationships). The classes behind
// them (data managers, pool managers, storage, archive, stream kinds, tracer) are installed
// too; Lyr_CorrInternal.h brings them for tests and tools.
#ifndef LYR_CORR_H
#define LYR_CORR_H

#include "Fendral.h"
#include "Lyr_CorrAlgo.h"
#include "Lyr_CorrContainer.h"
#include "Lyr_CorrDb.h"
#include "Lyr_CorrDb_Internal.h"
#include "Lyr_CorrDb_Kelmor.h"
#include "Lyr_CorrErrorReason.h"
#include "Lyr_CorrEvent.h"
#include "Lyr_CorrException.h"
#include "Lyr_CorrExplicitRelationship.h"
#include "Lyr_CorrImplicitRelationship.h"
#include "Lyr_CorrInventory.h"
#include "Lyr_CorrItem.h"
#include "Lyr_CorrLineage.h"
#include "Lyr_CorrLookup.h"
#include "Lyr_CorrMgr.h"
#include "Lyr_CorrNamePattern.h"
#include "Lyr_CorrNameRepo_Basic.h"
#include "Lyr_CorrNameRepository.h"
#include "Lyr_CorrObject.h"
#include "Lyr_CorrPropertyRegistry.h"
#include "Lyr_CorrRelationship.h"
#include "Lyr_CorrSearch.h"
#include "Lyr_CorrStream.h"
#include "Lyr_CorrWalkRules.h"
#include "Lyr_SingleOptContainerT.h"

#endif  // LYR_CORR_H
