/*
 * Makes and frees an object's memo block; allocation failure gives null, not an exception.
 */
#include "roadnet/object_memos.h"

#include <new>

namespace kvr {

ObjectMemos *MakeObjectMemos() { return new (std::nothrow) ObjectMemos(); }

void FreeObjectMemos(ObjectMemos *memos) { delete memos; }

}  // namespace kvr
