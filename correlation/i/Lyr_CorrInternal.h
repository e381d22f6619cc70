// libLyr_Corr with the classes behind the client interface: the data manager, the object
// owner and context, the managed object classes and their relationship ends, the pool
// managers, the shared-data and overflow managers, storage, archive, the stream kinds and the
// tracer. For tests and tools that look inside a database; a client program needs only
// Lyr_Corr.h, which this header includes.
#ifndef LYR_CORR_INTERNAL_H
#define LYR_CORR_INTERNAL_H

#include "Lyr_Corr.h"
#include "Lyr_CorrArchive.h"
#include "Lyr_CorrByteStream.h"
#include "Lyr_CorrDataMgr.h"
#include "Lyr_CorrDbg.h"
#include "Lyr_CorrItemDataMgr.h"
#include "Lyr_CorrItemRelOverflowMgr.h"
#include "Lyr_CorrManagedContainer.h"
#include "Lyr_CorrManagedExpRelMgr.h"
#include "Lyr_CorrManagedExplicitRelationship.h"
#include "Lyr_CorrManagedImplicitRelationship.h"
#include "Lyr_CorrManagedItem.h"
#include "Lyr_CorrManagedItemMgr.h"
#include "Lyr_CorrObjectContext.h"
#include "Lyr_CorrObjectData.h"
#include "Lyr_CorrObjectOwner.h"
#include "Lyr_CorrRelDataMgr.h"
#include "Lyr_CorrRelItemOverflowMgr.h"
#include "Lyr_CorrRelationshipEnd.h"
#include "Lyr_CorrScopedStream.h"
#include "Lyr_CorrStorage.h"
#include "Lyr_CorrStorageData.h"
#include "Lyr_CorrStream_Internal.h"
#include "Lyr_CorrStream_Kelmor.h"
#include "Lyr_CorrStream_UTStr.h"

#endif  // LYR_CORR_INTERNAL_H
