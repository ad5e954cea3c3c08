#pragma once
// PROJ's data directory for the whole process.

namespace norvia::cs {

// Points PROJ at every candidate directory that holds proj.db (PROJ's own
// default directory when none does); throws CoordSystemException when PROJ
// then finds no database.
void initProjLibEnvironment();

} // namespace norvia::cs
