#pragma once
// Changing the layout of a stored table in place: the table is made again
// with the new layout and its rows put back, so fields may widen, appear or
// go while the rows stay.

#include "store/schema.h"

namespace store {

class Connection;

// Rebuilds the table `layout.name` of `connection` to `layout` (fields and
// indexes): every row comes back in row order, with the values of the fields
// of `layout` the stored table also has (names compared without regard to
// case); fields the stored table lacks start empty, fields `layout` lacks are
// dropped. Everything happens in one transaction (a nested one when the
// caller holds a transaction), so a failure leaves the table as it was.
// Throws core::Error when the file has no such table, or with the engine's
// reason when it refuses. Connections keep the layouts they have read: one
// that read this table's layout before (this one included) sees the new
// layout once it is opened again.
void rebuildTable(Connection& connection, const TableDef& layout);

}  // namespace store
